/*
 * Builds three fixed, ordered name lists for the UDF and calculation templates, each once, on the
 * first call of its accessor, and hands out a reference to that single copy. The sequences equal
 * those in PackageSchema.cpp, so a change to names or order has to be made in both places to keep
 * them equal. The helpers there have the same names, and the unnamed namespaces keep them from
 * clashing at link time.
 */
#include "TemplateColumns.h"

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QStringList makeUdfColumns()
{
    QStringList c{QStringLiteral("UDF_NAME")};
    for (int i = 1; i <= 50; ++i)
        c << QStringLiteral("UDF_LABEL_%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        c << QStringLiteral("UDF_PAGE_%1").arg(i);
    for (int i = 51; i <= 70; ++i)
        c << QStringLiteral("UDF_LABEL_%1").arg(i);
    c << QStringLiteral("UDF_PAGE_6") << QStringLiteral("UDF_PAGE_7");
    return c;
}

// Index for index the partner of makeUdfColumns: index 51 is "UDF 1-10" here and UDF_PAGE_1 there.
QStringList makeUdfHeaders()
{
    const auto page = [](int p) { return QStringLiteral("UDF %1-%2").arg(p * 10 - 9).arg(p * 10); };
    QStringList c{QStringLiteral("UDF_NAME")};
    for (int i = 1; i <= 50; ++i)
        c << QStringLiteral("UDF_%1").arg(i);
    for (int p = 1; p <= 5; ++p)
        c << page(p);
    for (int i = 51; i <= 70; ++i)
        c << QStringLiteral("UDF_%1").arg(i);
    c << page(6) << page(7);
    return c;
}

// Numbers are padded except in CALC_PAGE_1 to CALC_PAGE_6.
QStringList makeCalcColumns()
{
    QStringList c{QStringLiteral("TYPE")};
    for (int i = 1; i <= 20; ++i)
        c << QStringLiteral("UDF_TEXT_") + twoDigits(i);
    for (int i = 1; i <= 40; ++i)
        c << QStringLiteral("UDF_AMOUNT_") + twoDigits(i);
    for (int i = 1; i <= 10; ++i)
        c << QStringLiteral("UDF_COND_") + twoDigits(i);
    for (int i = 1; i <= 10; ++i)
        c << QStringLiteral("UDF_DATE_") + twoDigits(i);
    // Each pass adds eight names, the bare CALC_01 first and CALC_01_DESCRIPTION last, before the
    // next number starts.
    for (int n = 1; n <= 10; ++n) {
        const QString calc = QStringLiteral("CALC_") + twoDigits(n);
        for (const char *suffix : {"", "_DATE1", "_DATE2", "_AMOUNT", "_FLAG", "_RESULT1", "_RESULT2", "_DESCRIPTION"})
            c << calc + QLatin1String(suffix);
    }
    c << QStringLiteral("UDF_NOTES_01") << QStringLiteral("UDF_NOTES_02");
    for (int i = 1; i <= 6; ++i)
        c << QStringLiteral("CALC_PAGE_%1").arg(i);
    for (int n = 1; n <= 10; ++n) {
        const QString calc = QStringLiteral("CALC_") + twoDigits(n);
        c << calc + QStringLiteral("_DAYS1") << calc + QStringLiteral("_DAYS2");
    }
    return c;
}

} // namespace

const QStringList &UdfTemplateColumns()
{
    static const QStringList columns = makeUdfColumns();
    return columns;
}

const QStringList &UdfTemplateHeaderNames()
{
    static const QStringList names = makeUdfHeaders();
    return names;
}

const QStringList &CalcTemplateColumns()
{
    static const QStringList columns = makeCalcColumns();
    return columns;
}
