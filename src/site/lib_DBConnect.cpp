/*
 * Finds the site's settings and opens the one connection to a target database with them. The
 * settings form a chain: the registry names the folder of a first control.ini, that file names the
 * server folder, and a second control.ini and the login file are read there. ConnectDatabase
 * closes the old connection, reloads this chain, opens and locks the database, and only then
 * settles what an earlier run left. Results go to the user interface, not to the caller.
 */
#include "site/lib_DBConnect.h"

#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/IniFile.h"
#include "site/records/RunJournal.h"

#include <QDir>

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Wrenlow Pty Ltd\\Wrenlow tandrix\\Parameters");

// The product's paths may be written with either separator.
QString iniPath(const QString &folder, const QString &file)
{
    return nativePath(folder + QLatin1Char('\\') + file);
}

// A decimal integer with an optional sign, over the whole int range.
int toInteger(const QString &text)
{
    // The digits must start after a sign, so "", "-" and "+" are all refused, as are blanks around
    // the number.
    const int digitsFrom = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    bool ok = text.size() > digitsFrom;
    for (int i = digitsFrom; ok && i < text.size(); ++i)
        ok = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    // toInt clears ok again when the digits exceed the range, so "2147483648" raises the same
    // error as text that is no number.
    const int value = ok ? text.toInt(&ok, 10) : 0;
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

QString targetDatabaseName(int number)
{
    return QStringLiteral("DB%1").arg(number);
}

QStringList databaseNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << targetDatabaseName(i);
    return names;
}

void LoadSiteSettings(Context &ctx)
{
    SiteSettings &site = ctx.site;
    // Without the registry value the path keeps what it already held.
    if (const auto value = ctx.registry.readString(kRegistryKey, QStringLiteral("WSControlPath")))
        site.WSControlPath = *value;
    site.ServerPath = readIniString(ctx.fs, iniPath(site.WSControlPath, QStringLiteral("control.ini")),
                                    QStringLiteral("SERVER"), QStringLiteral("Path"));
    const QString serverIniPath = iniPath(site.ServerPath, QStringLiteral("control.ini"));
    // Read once for the three settings below, so that they all come from the same state of the
    // file.
    const QByteArray serverIni = readIniFile(ctx.fs, serverIniPath);
    site.ServerID = readIniStringFrom(serverIni, QStringLiteral("SERVER"), QStringLiteral("ServerID"));
    site.DocPath = readIniStringFrom(serverIni, QStringLiteral("COMPANY"), QStringLiteral("DocPath"));
    const int count = toInteger(readIniStringFrom(serverIni, QStringLiteral("SERVER"), QStringLiteral("CMPNO")));
    // Tested before it is stored, so a refused count leaves DatabaseCount and the login as they
    // were, though the paths and ServerID are already new. Zero and negative counts pass and give
    // an empty list of names.
    if (count > kMaxDatabaseCount)
        throw DatabaseCountError(QStringLiteral("CMPNO=%1 in \"%2\" names more databases than one SQL Server can "
                                                "hold; the most is %3.")
                                     .arg(count)
                                     .arg(QDir::toNativeSeparators(serverIniPath))
                                     .arg(kMaxDatabaseCount));
    site.DatabaseCount = count;
    site.login = ReadLoginRecord(ctx.fs, iniPath(site.ServerPath, QStringLiteral("tandrix.dat")));
}

QStringList connectionParams(const SiteSettings &site, const QString &databaseName)
{
    // The cuts keep 100 characters of each value: "User Name=" has 10 characters, hence 110, and
    // "Password=" has 9, hence 109.
    return {QStringLiteral("Server Name=") + site.ServerID,
            QStringLiteral("Database Name=") + databaseName,
            (QStringLiteral("User Name=") + site.login.UserName).left(110),
            (QStringLiteral("Password=") + site.login.Password).left(109),
            QStringLiteral("ServerTimeout=0"),
            QStringLiteral("TrustedLogin=NO")};
}

void SetConnectionParams(Context &ctx, const QString &databaseName)
{
    LoadSiteSettings(ctx);
    ctx.conDestination.setParams(connectionParams(ctx.site, databaseName));
}

void ConnectDatabase(Context &ctx, const QString &databaseName)
{
    ShowResult(ctx, QStringLiteral("Attempting to connect to %1...").arg(databaseName));
    try {
        // The old connection goes first, so that a failure in loading the settings cannot leave
        // the program working on the previous database.
        ctx.conDestination.Close();
        ctx.ui.showConnectionStatus(false);
        SetConnectionParams(ctx, databaseName);
        ctx.conDestination.Open();
        // Before anything touches the staging tables: another copy's may be in use.
        ctx.conDestination.lockDatabase();
        ShowResult(ctx, QStringLiteral("Connection successful to ") + databaseName);
        ctx.ui.showConnectionStatus(true);
    } catch (const DatabaseInUseError &e) {
        // This error's text is shown as it is, so its handler must stand before the general one,
        // which hides the text.
        ShowResult(ctx, e.text());
        ctx.ui.showConnectionStatus(false);
    } catch (...) {
        // The error's own text is never shown: it may name the login.
        ShowResult(ctx, QStringLiteral("ERROR: Connectiong to ") + databaseName);
        ctx.ui.showConnectionStatus(false);
    }
    // Reached after failures too, since both handlers above fall through to here; settling needs
    // an open connection.
    if (!ctx.conDestination.Connected() || !ctx.records.settle)
        return;
    // Before anything else on the database: what a killed run left.
    try {
        settleJournal(ctx, databaseName);
    } catch (const Error &e) {
        ShowResult(ctx, QStringLiteral("What the last run left could not be settled: ") + e.text());
    }
}
