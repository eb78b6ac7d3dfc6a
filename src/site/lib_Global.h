#pragma once

#include "site/RunRecords.h"
#include "site/Ui.h"
#include "site/db/Connection.h"
#include "site/db/Query.h"
#include "site/platform/Credentials.h"
#include "site/platform/FileSystem.h"
#include "site/platform/Registry.h"

#include <QString>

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

private:
    QString m_programFolder;
    QString m_packageFolder;
};
