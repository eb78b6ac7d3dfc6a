#pragma once

#include "site/db/Dialect.h"

#include <QString>
#include <vector>

struct sqlite3;
class QSqlDatabase;

// How the embedded engine holds values as the servers' columns do: text
// compares as SQL_Latin1_General_CP1_CI_AS, a varchar(n) refuses more than n
// characters and an int or tinyint what it cannot hold. A collation and a
// check function carry this; the program registers both on every connection.
// Any SQLite program can read the files: SELECT * works, and a statement that
// compares such a text column needs the collation or a COLLATE NOCASE (or
// BINARY) of its own; writing needs both.

// The collation's name, the same on both engines.
extern const char kServerCollation[];

// Compares two UTF-8 texts as the server does: case-insensitively over every
// Windows-1252 letter, accent-sensitively, and as if the shorter were padded
// with spaces (so trailing spaces never decide). Negative, zero or positive.
int compareAsServer(const char *a, int aBytes, const char *b, int bBytes);

// Registers the collation and the check function on a connection. False
// when SQLite refuses.
bool registerServerTypes(sqlite3 *db);
// The same on a Qt connection opened with the QSQLITE driver. Empty on
// success, else why it failed.
QString registerServerTypes(const QSqlDatabase &db);

// The SQLite type of a varchar(length) column, with the server's collation.
QString sqliteTextType(int length);

// A table constraint that refuses, with the server's words, a value that a
// column of the list could not hold on the server: a text longer than its
// varchar length, an integer beyond int or tinyint. One check per table, not
// one per column: SQLite builds every check again for each statement it
// prepares, and each insert of a package line is a statement of its own.
// Empty when no column needs it.
QString sqliteTypeCheck(const std::vector<ColumnDef> &columns);
