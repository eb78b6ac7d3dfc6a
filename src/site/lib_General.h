#pragma once

#include <QString>

class Context;

// Runs one statement text on sql (RunSQL) or sqlReserve (RunReserveSQL) and
// closes the query; errors reach the caller.
void RunSQL(Context &ctx, const QString &statement);
void RunReserveSQL(Context &ctx, const QString &statement);
// Opens a statement on a query and leaves it open on its rows.
class Query;
struct BoundStatement;
void openSQL(Query &query, const QString &statement);
void openSQL(Query &query, const BoundStatement &statement);

void ShowResult(Context &ctx, const QString &message);

// Every single quote doubled, for a value inside an SQL string literal.
QString DoubleQuotes(const QString &text);
// A value as an SQL string literal: quoted, its single quotes doubled.
QString QuotedStr(const QString &text);
// Each of / \ ? * ! becomes _.
QString CleanFileName(const QString &text);
QString GetProgramFolder(const Context &ctx);

// True when nothing is left after removing spaces and control characters
// from both ends.
bool isBlank(const QString &text);
// Removes spaces and control characters from both ends.
QString trimBlanks(const QString &text);
// An optional minus and digits, blanks allowed around them.
bool isIntegerText(const QString &text);
