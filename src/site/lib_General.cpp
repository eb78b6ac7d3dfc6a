#include "site/lib_General.h"

#include "site/lib_Global.h"

namespace {

bool isBlankChar(QChar c)
{
    // A no-break space (U+00A0) lies above this limit and does not count as blank.
    return c.unicode() <= 0x20;
}

void runAndClose(Query &query, const QString &statement)
{
    query.setSQL(statement);
    query.Open();
    query.Close();
}

} // namespace

void RunSQL(Context &ctx, const QString &statement)
{
    runAndClose(ctx.sql, statement);
}

void RunReserveSQL(Context &ctx, const QString &statement)
{
    // Uses the second query, so rows still being read from ctx.sql stay open.
    runAndClose(ctx.sqlReserve, statement);
}

void openSQL(Query &query, const QString &statement)
{
    query.setSQL(statement);
    query.Open();
}

void openSQL(Query &query, const BoundStatement &statement)
{
    query.setSQL(statement.text);
    query.Open(statement.values);
}

void ShowResult(Context &ctx, const QString &message)
{
    ctx.ui.ShowResult(message);
}

QString DoubleQuotes(const QString &text)
{
    QString result = text;
    // O'Brien becomes O''Brien. The outer quotes are left to QuotedStr.
    result.replace(QLatin1Char('\''), QLatin1String("''"));
    return result;
}

QString QuotedStr(const QString &text)
{
    return QLatin1Char('\'') + DoubleQuotes(text) + QLatin1Char('\'');
}

QString CleanFileName(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('*') ||
            c == QLatin1Char('!'))
            c = QLatin1Char('_');
    }
    return result;
}

QString GetProgramFolder(const Context &ctx)
{
    return ctx.programFolder();
}

QString trimBlanks(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlankChar(text.at(begin)))
        ++begin;
    // The end stops at begin, so a text of blanks only gives an empty result.
    while (end > begin && isBlankChar(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString &text)
{
    return trimBlanks(text).isEmpty();
}

bool isIntegerText(const QString &text)
{
    const QString t = trimBlanks(text);
    // A lone minus is refused below, and a plus sign anywhere. The length is not limited, so a
    // true result does not mean that the number fits an int.
    int i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i) {
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}
