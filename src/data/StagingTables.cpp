#include "StagingTables.h"

#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "TemplateColumns.h"

namespace {

ColumnDef text(const QString &name, int length, bool notNull = false)
{
    ColumnDef c;
    c.name = name;
    c.type = QStringLiteral("varchar");
    c.length = length;
    c.notNull = notNull;
    return c;
}

ColumnDef integer(const QString &name, const QString &type = QStringLiteral("int"), bool notNull = false)
{
    ColumnDef c;
    c.name = name;
    c.type = type;
    c.notNull = notNull;
    return c;
}

ColumnDef primaryKey(ColumnDef c)
{
    c.primaryKey = true;
    c.notNull = true;
    return c;
}

TableDef makeUdfTemplate()
{
    TableDef t{QStringLiteral("_DOCIMPTEMP_MatterUDFTemplate"), {}, {}, 0, {}};
    for (const QString &column : UdfTemplateColumns())
        t.columns.push_back(text(column, 50));
    t.columns.front() = primaryKey(t.columns.front());
    return t;
}

TableDef makeDcTypes()
{
    return {QStringLiteral("_DOCIMPTEMP_dcTypes"), {primaryKey(text(QStringLiteral("TYPE"), 50))}, {}, 0, {}};
}

TableDef makeMergeFields()
{
    return {QStringLiteral("_DOCIMPTEMP_dcTemplateMergeFields"),
            {integer(QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("int"), true),
             text(QStringLiteral("MERGE_NAME"), 80, true), text(QStringLiteral("TABLE_NAME"), 80),
             text(QStringLiteral("TP_TYPE"), 80), text(QStringLiteral("FIELD_NAME"), 80),
             text(QStringLiteral("AND_OR"), 3), integer(QStringLiteral("merge_temp"))},
            {QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("MERGE_NAME")},
            0,
            {}};
}

TableDef makeTemplates()
{
    ColumnDef id = primaryKey(integer(QStringLiteral("IDSEQ")));
    id.identity = true;
    return {QStringLiteral("_DOCIMPTEMP_dcTemplates"),
            {id, text(QStringLiteral("TYPE"), 50), text(QStringLiteral("NAME"), 255),
             integer(QStringLiteral("MERGE"), QStringLiteral("tinyint")),
             integer(QStringLiteral("GENERAL"), QStringLiteral("tinyint")), integer(QStringLiteral("MERGE_ID")),
             text(QStringLiteral("MATT_TYPE"), 12), text(QStringLiteral("DOC_PATH"), 255),
             text(QStringLiteral("DOC_EXTENSION"), 10), integer(QStringLiteral("doc_temp")),
             integer(QStringLiteral("FAMLAW_FLAG")), integer(QStringLiteral("TX_MERGE"))},
            {},
            0,
            QStringLiteral("doc_temp")};
}

TableDef makeProfTemplates()
{
    return {QStringLiteral("_DOCIMPTEMP_ProfTemplates"),
            {text(QStringLiteral("PROF_TYPE"), 12, true), integer(QStringLiteral("IDSEQ"), QStringLiteral("int"), true),
             integer(QStringLiteral("NODE_ID"))},
            {QStringLiteral("PROF_TYPE"), QStringLiteral("IDSEQ")},
            90,
            {}};
}

} // namespace

const TableDef &UdfTemplateStagingTable()
{
    static const TableDef table = makeUdfTemplate();
    return table;
}

const TableDef &DcTypesStagingTable()
{
    static const TableDef table = makeDcTypes();
    return table;
}

const TableDef &MergeFieldsStagingTable()
{
    static const TableDef table = makeMergeFields();
    return table;
}

const TableDef &TemplatesStagingTable()
{
    static const TableDef table = makeTemplates();
    return table;
}

const TableDef &ProfTemplatesStagingTable()
{
    static const TableDef table = makeProfTemplates();
    return table;
}

void RunStagingAction(Context &ctx, const TableDef &table, const QString &action)
{
    if (action == QLatin1String("create"))
        RunSQL(ctx, ctx.dialect().createTable(table));
    else if (action == QLatin1String("drop"))
        RunSQL(ctx, ctx.dialect().dropTable(table));
}

void StagingTables(Context &ctx, const QString &action)
{
    // The order the imports' own create and drop operations follow.
    for (const TableDef *table :
         {&UdfTemplateStagingTable(), &DcTypesStagingTable(), &MergeFieldsStagingTable(), &TemplatesStagingTable()})
        RunStagingAction(ctx, *table, action);
}

bool HasNodeIdColumn(Context &ctx)
{
    OpenSQL(ctx.sql, ctx.dialect().nodeIdColumnTest());
    const bool exists = ctx.sql.FieldByName(QStringLiteral("FOLDER")).AsInteger() != 0;
    ctx.sql.Close();
    return exists;
}

bool HasFamlawFlagColumn(Context &ctx)
{
    OpenSQL(ctx.sql, ctx.dialect().famlawColumnTest());
    const bool exists = ctx.sql.RecordCount() > 0;
    ctx.sql.Close();
    return exists;
}
