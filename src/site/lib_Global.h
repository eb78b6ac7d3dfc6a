#pragma once

#include "site/Ui.h"
#include "site/db/Connection.h"
#include "site/db/Query.h"
#include "site/platform/Credentials.h"
#include "site/platform/FileSystem.h"
#include "site/platform/Registry.h"
#include "site/records/RunRecords.h"

#include <QString>
#include <functional>

struct SiteSettings {
    QString WSControlPath;
    QString ServerPath;
    QString ServerID;
    QString DocPath;
    int DatabaseCount = 0;
    LoginRecord login;
};

// Everything an operation works on: the site, the target database, the
// package's matter type, the one connection and its queries, and the seams to
// the user and the file system. The windows own one; a test builds its own.
class Context {
public:
    Context(Ui &ui, const Registry &registry, FileSystem &fs, QString programFolder);

    Ui &ui;
    const Registry &registry;
    FileSystem &fs;

    SiteSettings site;
    QString CurrentDatabase;
    QString CurrentMatterType;
    QString CurrentMatterDescription;

    Connection conDestination;
    Query sql;          // general statements
    Query sqlReserve;   // statements run while sql holds rows
    Query sqlTimeStamp; // the server's year and month

    RunRecords records;

    const Dialect &dialect() const { return conDestination.dialect(); }
    // The program's folder, native, without a trailing separator.
    const QString &programFolder() const { return m_programFolder; }
    // The package's Data folder, native: Data beside the program unless the
    // front end names another (a relative name is taken from the current
    // folder, as a command line means it).
    const QString &packageFolder() const { return m_packageFolder; }
    void setPackageFolder(const QString &folder);

    // Where the program keeps a folder of what it writes on its own account
    // (Backups, Logs), native: beside the program where that can be written,
    // else in the user's state folder, for a program installed where its user
    // cannot write. Raises FileError, naming both places, where neither can.
    QString ownFolder(const QString &name) const;
    // Both places a folder of the program's own may be, in that order.
    QStringList ownFolderPlaces(const QString &name) const;
    // Whether the program may write in a folder, or create it where it is
    // missing. Tests run where permissions stop nothing, so they set their own.
    using WritableProbe = std::function<bool(const QString &folder)>;
    void setWritableProbe(WritableProbe probe) { m_writable = std::move(probe); }

private:
    QString m_programFolder;
    QString m_packageFolder;
    WritableProbe m_writable;
};
