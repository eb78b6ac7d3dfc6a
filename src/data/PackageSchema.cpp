/*
 * Builds the fixed description of each package file: its name, header line and ordered columns.
 * The accessors at the end keep their result in a function-local static that a make function fills
 * on the first call, so a description that needs another list, as the UDF file needs its column
 * and header names, finds it built whatever the start-up order. Position carries the meaning: the
 * row enums in the header follow the order of these column lists, so moving a column means moving
 * its enumerator too.
 */
#include "data/PackageSchema.h"

namespace {

// Pads with a zero to two places: 7 gives "07" and 10 stays "10". The UDF label and page names are
// numbered without this padding.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The captions of pages 1 to 5 sit between labels 50 and 51, so UDF_PAGE_1 has index 51 and
// UDF_LABEL_51 index 56. The total is 1 + 50 + 5 + 20 + 2 = 78.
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

// Runs through the same sequence as makeUdfColumns, because the name at an index here heads the
// column at that index there. A change to one loop needs the same change in the other.
QStringList makeUdfHeaders()
{
    // A page spans ten fields ending at p * 10: page 1 gives "UDF 1-10", page 6 gives "UDF 51-60".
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

// The groups add up to 1 + 20 + 40 + 10 + 10 = 81 names, then 10 * 8 for the calculations, 2
// notes, 6 pages and 10 * 2 day columns: 189.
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
    for (int n = 1; n <= 10; ++n) {
        const QString calc = QStringLiteral("CALC_") + twoDigits(n);
        // The empty suffix yields the bare name, so CALC_01 itself comes before CALC_01_DATE1.
        for (const char *suffix : {"", "_DATE1", "_DATE2", "_AMOUNT", "_FLAG", "_RESULT1", "_RESULT2", "_DESCRIPTION"})
            c << calc + QLatin1String(suffix);
    }
    c << QStringLiteral("UDF_NOTES_01") << QStringLiteral("UDF_NOTES_02");
    for (int i = 1; i <= 6; ++i)
        c << QStringLiteral("CALC_PAGE_%1").arg(i);
    // The day columns come after the page captions, not beside their calculation. Folding them
    // into the loop above would shift every position from CALC_02 on.
    for (int n = 1; n <= 10; ++n) {
        const QString calc = QStringLiteral("CALC_") + twoDigits(n);
        c << calc + QStringLiteral("_DAYS1") << calc + QStringLiteral("_DAYS2");
    }
    return c;
}

PackageFileDef makeTypeList()
{
    return {
        QStringLiteral("dcTypes.csv"), true, QString(), {ColumnDef::text(QStringLiteral("TYPE"), 50).asPrimaryKey()}};
}

// The twelve columns stand in the order of TemplateRow::Column, from Id = 0 to TxMerge = 11.
PackageFileDef makeTemplateList()
{
    ColumnDef id = ColumnDef::integer(QStringLiteral("IDSEQ")).asPrimaryKey();
    // Set before the list below copies id; a later change to the variable would not reach the
    // column list.
    id.identity = true;
    return {QStringLiteral("dcTemplates.csv"),
            false,
            QString(),
            {id, ColumnDef::text(QStringLiteral("TYPE"), 50), ColumnDef::text(QStringLiteral("NAME"), 255),
             ColumnDef::integer(QStringLiteral("MERGE"), QStringLiteral("tinyint")),
             ColumnDef::integer(QStringLiteral("GENERAL"), QStringLiteral("tinyint")),
             ColumnDef::integer(QStringLiteral("MERGE_ID")), ColumnDef::text(QStringLiteral("MATT_TYPE"), 12),
             ColumnDef::text(QStringLiteral("DOC_PATH"), 255), ColumnDef::text(QStringLiteral("DOC_EXTENSION"), 10),
             ColumnDef::integer(QStringLiteral("doc_temp")), ColumnDef::integer(QStringLiteral("FAMLAW_FLAG")),
             ColumnDef::integer(QStringLiteral("TX_MERGE"))}};
}

// The order is that of MergeFieldRow::Column. The staging table's clustered key names
// dcTemplates_IDSEQ and MERGE_NAME as text, so renaming either here means renaming it there.
PackageFileDef makeMergeFieldList()
{
    return {QStringLiteral("dcTemplateMergeFields.csv"),
            false,
            QString(),
            {ColumnDef::integer(QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("int"), true),
             ColumnDef::text(QStringLiteral("MERGE_NAME"), 80, true), ColumnDef::text(QStringLiteral("TABLE_NAME"), 80),
             ColumnDef::text(QStringLiteral("TP_TYPE"), 80), ColumnDef::text(QStringLiteral("FIELD_NAME"), 80),
             ColumnDef::text(QStringLiteral("AND_OR"), 3), ColumnDef::integer(QStringLiteral("merge_temp"))}};
}

PackageFileDef makeUdfTemplate()
{
    // The header line carries the display names, such as UDF_1, while the columns added below
    // carry the table's names, such as UDF_LABEL_1.
    PackageFileDef file{
        QStringLiteral("MatterUDFTemplate.csv"), true, udfTemplateHeaderNames().join(QLatin1Char(',')), {}};
    for (const QString &column : udfTemplateColumns())
        file.columns.push_back(ColumnDef::text(column, 50));
    file.columns.front() = file.columns.front().asPrimaryKey();
    return file;
}

PackageFileDef makeCalcTemplate()
{
    // This header is joined with a comma and a blank, where the UDF header has a comma alone.
    PackageFileDef file{
        QStringLiteral("MatterCalcTemplate.csv"), true, calcTemplateColumns().join(QStringLiteral(", ")), {}};
    for (const QString &column : calcTemplateColumns()) {
        file.columns.push_back({column, {}});
    }
    return file;
}

} // namespace

QStringList PackageFileDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &column : columns)
        names << column.name;
    return names;
}

// Indexes are the row enums' values: for dcTemplates.csv, {Id, Type} gives "[IDSEQ], [TYPE]". An
// index outside the columns makes at() throw std::out_of_range, and an empty list gives "[]".
QString PackageFileDef::bracketedColumns(std::initializer_list<int> which) const
{
    QStringList names;
    for (const int column : which)
        names << columns.at(size_t(column)).name;
    return QLatin1Char('[') + names.join(QStringLiteral("], [")) + QLatin1Char(']');
}

QString PackageFileDef::bracketedColumns() const
{
    return QLatin1Char('[') + columnNames().join(QStringLiteral("], [")) + QLatin1Char(']');
}

const PackageFileDef &typeListFile()
{
    static const PackageFileDef file = makeTypeList();
    return file;
}

const PackageFileDef &templateListFile()
{
    static const PackageFileDef file = makeTemplateList();
    return file;
}

const PackageFileDef &mergeFieldListFile()
{
    static const PackageFileDef file = makeMergeFieldList();
    return file;
}

const PackageFileDef &udfTemplateFile()
{
    static const PackageFileDef file = makeUdfTemplate();
    return file;
}

const PackageFileDef &calcTemplateFile()
{
    static const PackageFileDef file = makeCalcTemplate();
    return file;
}

const QString &matterTypeFileName()
{
    static const QString name = QStringLiteral("MattType.txt");
    return name;
}

const QStringList &udfTemplateColumns()
{
    static const QStringList columns = makeUdfColumns();
    return columns;
}

const QStringList &udfTemplateHeaderNames()
{
    static const QStringList names = makeUdfHeaders();
    return names;
}

const QStringList &calcTemplateColumns()
{
    static const QStringList columns = makeCalcColumns();
    return columns;
}
