#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace demo {

// Where the parts of a demo site live.
struct Site {
    QString root;
    QString xdgConfigDir; // XDG_CONFIG_DIRS entry holding the registry file
    QString registryFile;
    QString workstationDir; // WSControlPath
    QString serverDir;      // ServerPath: control.ini and tandrix.dat
    QString databaseDir;    // the embedded engine's folder
    QString docRoot;        // DocPath
    QString serverId;       // "sqlite:" + databaseDir

    QString databaseFile(const QString &name) const { return databaseDir + QLatin1Char('/') + name + ".sqlite"; }
};

// The login written into the demo site's credentials file.
QString demoUserName();
QString demoPassword();

// A credentials file: 553-byte record with the login at offsets 202 and 303.
QByteArray credentialsRecord(const QString &userName, const QString &password);

struct PracticeOptions {
    bool famlawFlag = true; // dcTemplates.FAMLAW_FLAG
    bool nodeId = true;     // ProfTemplates.NODE_ID
};

// An empty practice database with every table and column the program uses.
void createPracticeDatabase(const QString &file, const PracticeOptions &options);

// A whole demo site in folder: registry file, both control.ini files,
// tandrix.dat, DB1 ... DB3 with sample rows (DB3 without FAMLAW_FLAG and
// NODE_ID) and their documents under the document root.
Site makeSite(const QString &folder);

// The sample template package (matter type PROB) in programFolder/Data.
void writeSamplePackage(const QString &programFolder);

} // namespace demo
