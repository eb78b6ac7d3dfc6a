#include "StagingTables.h"

#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "PackageSchema.h"

namespace {

TableDef stagingTableOf(const QString &name, const PackageFileDef &file)
{
    return {name, file.columns, {}, 0, {}};
}

TableDef makeMergeFields()
{
    TableDef t = stagingTableOf(QStringLiteral("_DOCIMPTEMP_dcTemplateMergeFields"), mergeFieldListFile());
    t.clusteredKey = QStringList{QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("MERGE_NAME")};
    return t;
}

TableDef makeTemplates()
{
    TableDef t = stagingTableOf(QStringLiteral("_DOCIMPTEMP_dcTemplates"), templateListFile());
    t.lookupColumn = QStringLiteral("doc_temp");
    return t;
}

TableDef makeProfTemplates()
{
    return {QStringLiteral("_DOCIMPTEMP_ProfTemplates"),
            {ColumnDef::text(QStringLiteral("PROF_TYPE"), 12, true),
             ColumnDef::integer(QStringLiteral("IDSEQ"), QStringLiteral("int"), true),
             ColumnDef::integer(QStringLiteral("NODE_ID"))},
            {QStringLiteral("PROF_TYPE"), QStringLiteral("IDSEQ")},
            90,
            {}};
}

} // namespace

const TableDef &UdfTemplateStagingTable()
{
    static const TableDef table = stagingTableOf(QStringLiteral("_DOCIMPTEMP_MatterUDFTemplate"), udfTemplateFile());
    return table;
}

const TableDef &DcTypesStagingTable()
{
    static const TableDef table = stagingTableOf(QStringLiteral("_DOCIMPTEMP_dcTypes"), typeListFile());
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

QString stagingInsert(const TableDef &table, const QString &columns, const QStringList &literals)
{
    return QStringLiteral("INSERT INTO [") + table.name + QStringLiteral("](") + columns + QStringLiteral(") VALUES(") +
           literals.join(QStringLiteral(", ")) + QLatin1Char(')');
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

StagingScope::StagingScope(Context &ctx) : m_ctx(ctx)
{
    StagingTables(ctx, QStringLiteral("create"));
}

StagingScope::~StagingScope()
{
    if (m_dropped)
        return;
    try {
        StagingTables(m_ctx, QStringLiteral("drop"));
    } catch (const Error &) {
    }
}

void StagingScope::drop()
{
    m_dropped = true;
    StagingTables(m_ctx, QStringLiteral("drop"));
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
