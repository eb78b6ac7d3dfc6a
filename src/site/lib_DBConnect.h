#pragma once

#include <QString>
#include <QStringList>

class Context;
struct SiteSettings;

// One SQL Server instance holds at most 32,767 databases, so no site has more
// DBn; a higher CMPNO could only fill the database lists without end.
inline constexpr int kMaxDatabaseCount = 32767;

// The name of target database i (counting from 1): DB1, DB2, ...
QString targetDatabaseName(int number);
// DB1 ... DBn for the site's database count (none when it is 0 or less).
QStringList databaseNames(int count);

// Fills the site settings from the registry, the two control.ini files and the
// credentials file; raises the first failing step's error. A CMPNO above
// kMaxDatabaseCount raises DatabaseCountError.
void LoadSiteSettings(Context &ctx);
// The six parameter lines of the connection.
QStringList connectionParams(const SiteSettings &site, const QString &databaseName);
// Loads the site settings and writes the connection parameters.
void SetConnectionParams(Context &ctx, const QString &databaseName);
// Reopens the connection on the database and reports; raises nothing. A
// database that another copy of the program holds is left closed, and the
// results line says so.
void ConnectDatabase(Context &ctx, const QString &databaseName);
