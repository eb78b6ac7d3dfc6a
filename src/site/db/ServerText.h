#pragma once

#include <QString>

struct sqlite3;
class QSqlDatabase;

// How the embedded engine treats text as the servers' varchar columns with
// SQL_Latin1_General_CP1_CI_AS do: a collation of that name, and a length
// that refuses longer values. A database file that names the collation can
// be read by any SQLite program; a comparison of such a column there needs
// the collation registered or a COLLATE NOCASE (or BINARY) of its own.

// The collation's name, the same on both engines.
extern const char kServerCollation[];

// Compares two UTF-8 texts as the server does: case-insensitively over every
// Windows-1252 letter, accent-sensitively, and as if the shorter were padded
// with spaces (so trailing spaces never decide). Negative, zero or positive.
int compareAsServer(const char *a, int aBytes, const char *b, int bBytes);

// Registers the collation on a connection. False when SQLite refuses.
bool registerServerCollation(sqlite3 *db);
// The same on a Qt connection opened with the QSQLITE driver. Empty on
// success, else why it failed.
QString registerServerCollation(const QSqlDatabase &db);

// The SQLite form of a varchar(length) column (after its name): the server's
// collation and a check that refuses a value of more than length characters
// with the server's words.
QString sqliteTextColumn(const QString &column, int length);
