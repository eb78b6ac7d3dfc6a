#include "lib_DBConnect.h"

#include "../data/StagingTables.h"
#include "Errors.h"
#include "lib_General.h"
#include "lib_Global.h"
#include "platform/IniFile.h"

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Wrenlow Pty Ltd\\Wrenlow tandrix\\Parameters");

// The product's paths may be written with either separator.
QString iniPath(const QString &folder, const QString &file)
{
    return NativePath(folder + QLatin1Char('\\') + file);
}

int toInteger(const QString &text)
{
    QString t = text;
    bool ok = false;
    int value = 0;
    int sign = 1;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        sign = t.startsWith(QLatin1Char('-')) ? -1 : 1;
        t = t.mid(1);
    }
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else if (!t.isEmpty() && t.at(0).isDigit())
        value = t.toInt(&ok, 10);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return sign * value;
}

} // namespace

QString DatabaseName(int number)
{
    return QStringLiteral("DB%1").arg(number);
}

QStringList DatabaseNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << DatabaseName(i);
    return names;
}

void LoadSiteSettings(Context &ctx)
{
    SiteSettings &site = ctx.Site;
    if (const auto value = ctx.registry.ReadString(kRegistryKey, QStringLiteral("WSControlPath")))
        site.WSControlPath = *value;
    site.ServerPath = ReadIniString(ctx.fs, iniPath(site.WSControlPath, QStringLiteral("control.ini")),
                                    QStringLiteral("SERVER"), QStringLiteral("Path"));
    const QByteArray serverIni = ReadIniFile(ctx.fs, iniPath(site.ServerPath, QStringLiteral("control.ini")));
    site.ServerID = ReadIniStringFrom(serverIni, QStringLiteral("SERVER"), QStringLiteral("ServerID"));
    site.DocPath = ReadIniStringFrom(serverIni, QStringLiteral("COMPANY"), QStringLiteral("DocPath"));
    site.DatabaseCount = toInteger(ReadIniStringFrom(serverIni, QStringLiteral("SERVER"), QStringLiteral("CMPNO")));
    site.Login = ReadLoginRecord(ctx.fs, iniPath(site.ServerPath, QStringLiteral("tandrix.dat")));
}

QStringList ConnectionParams(const SiteSettings &site, const QString &databaseName)
{
    return {QStringLiteral("Server Name=") + site.ServerID,
            QStringLiteral("Database Name=") + databaseName,
            (QStringLiteral("User Name=") + site.Login.UserName).left(110),
            (QStringLiteral("Password=") + site.Login.Password).left(109),
            QStringLiteral("ServerTimeout=0"),
            QStringLiteral("TrustedLogin=NO")};
}

void SetConnectionParams(Context &ctx, const QString &databaseName)
{
    LoadSiteSettings(ctx);
    ctx.conDestination.SetParams(ConnectionParams(ctx.Site, databaseName));
}

void ConnectDatabase(Context &ctx, const QString &databaseName)
{
    ShowResult(ctx, QStringLiteral("Attempting to connect to %1...").arg(databaseName));
    try {
        ctx.conDestination.Close();
        ctx.ui.ShowConnectionStatus(false);
        SetConnectionParams(ctx, databaseName);
        ctx.conDestination.Open();
        ShowResult(ctx, QStringLiteral("Connection successful to ") + databaseName);
        ctx.ui.ShowConnectionStatus(true);
    } catch (...) {
        // The error's own text is never shown: it may name the login.
        ShowResult(ctx, QStringLiteral("ERROR: Connectiong to ") + databaseName);
        ctx.ui.ShowConnectionStatus(false);
    }
}

void ChangeDatabase(Context &ctx, const QString &selected)
{
    ctx.CurrentDatabase = selected;
    if (ctx.conDestination.Connected())
        StagingTables(ctx, QStringLiteral("drop"));
    ConnectDatabase(ctx, ctx.CurrentDatabase);
    if (ctx.conDestination.Connected())
        StagingTables(ctx, QStringLiteral("create"));
}
