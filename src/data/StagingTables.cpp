/*
 * Defines the staging tables and creates, fills and drops them through SQL text that the
 * connection's dialect supplies or stagingInsert builds. Tables that mirror a package file take
 * their columns from its PackageFileDef, so file and table cannot drift apart. stagingTables
 * applies one action to the four import tables; StagingScope ties that to a run, and
 * ChangeDatabase to the selected connection. The two column tests share ctx.sql, so a result still
 * being read there must be finished first.
 */
#include "data/StagingTables.h"

#include "data/PackageSchema.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

namespace {

TableDef stagingTableOf(const QString &name, const PackageFileDef &file)
{
    return {name, file.columns, {}, 0, {}};
}

// Both key columns must exist under these exact names in the merge field file's column list.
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

// Its columns are written out here because no package file describes them. stagingTables leaves
// this table out, so it has to be created and dropped by separate runStagingAction calls.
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

const TableDef &udfTemplateStagingTable()
{
    static const TableDef table = stagingTableOf(QStringLiteral("_DOCIMPTEMP_MatterUDFTemplate"), udfTemplateFile());
    return table;
}

const TableDef &dcTypesStagingTable()
{
    static const TableDef table = stagingTableOf(QStringLiteral("_DOCIMPTEMP_dcTypes"), typeListFile());
    return table;
}

const TableDef &mergeFieldsStagingTable()
{
    static const TableDef table = makeMergeFields();
    return table;
}

const TableDef &templatesStagingTable()
{
    static const TableDef table = makeTemplates();
    return table;
}

const TableDef &profTemplatesStagingTable()
{
    static const TableDef table = makeProfTemplates();
    return table;
}

// Joins the text as it stands, without quoting or escaping. The columns must arrive already
// bracketed and in the order of the literals: "[TYPE]" with 'A' gives INSERT INTO
// [_DOCIMPTEMP_dcTypes]([TYPE]) VALUES('A').
QString stagingInsert(const TableDef &table, const QString &columns, const QStringList &literals)
{
    return QStringLiteral("INSERT INTO [") + table.name + QStringLiteral("](") + columns + QStringLiteral(") VALUES(") +
           literals.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The action is compared case-sensitively, so "Create" falls through and runs nothing.
void runStagingAction(Context &ctx, const TableDef &table, const QString &action)
{
    if (action == QLatin1String("create"))
        RunSQL(ctx, ctx.dialect().createTable(table));
    else if (action == QLatin1String("drop"))
        RunSQL(ctx, ctx.dialect().dropTable(table));
}

void stagingTables(Context &ctx, const QString &action)
{
    // The order the imports' own create and drop operations follow.
    for (const TableDef *table :
         {&udfTemplateStagingTable(), &dcTypesStagingTable(), &mergeFieldsStagingTable(), &templatesStagingTable()})
        runStagingAction(ctx, *table, action);
}

StagingScope::StagingScope(Context &ctx) : m_ctx(ctx)
{
    stagingTables(ctx, QStringLiteral("create"));
}

StagingScope::~StagingScope()
{
    if (m_dropped)
        return;
    // A destructor is noexcept by default, so an Error leaving it would end the program.
    try {
        stagingTables(m_ctx, QStringLiteral("drop"));
    } catch (const Error &) {
    }
}

void StagingScope::drop()
{
    // Set before the drop runs: if that throws, the error reaches the caller and the destructor
    // does not try again.
    m_dropped = true;
    stagingTables(m_ctx, QStringLiteral("drop"));
}

bool hasNodeIdColumn(Context &ctx)
{
    // The answer is the integer in the FOLDER field, where anything but 0 means the column exists.
    // The FAMLAW_FLAG test below goes by whether any row came back.
    openSQL(ctx.sql, ctx.dialect().nodeIdColumnTest());
    const bool exists = ctx.sql.FieldByName(QStringLiteral("FOLDER")).asInteger() != 0;
    ctx.sql.Close();
    return exists;
}

bool hasFamlawFlagColumn(Context &ctx)
{
    openSQL(ctx.sql, ctx.dialect().famlawColumnTest());
    const bool exists = ctx.sql.RecordCount() > 0;
    ctx.sql.Close();
    return exists;
}

// The order matters: the drop must run while the connection still points at the old database, and
// the create only after ConnectDatabase. Each step is skipped when there is no connection at that
// moment.
void ChangeDatabase(Context &ctx, const QString &selected)
{
    ctx.CurrentDatabase = selected;
    if (ctx.conDestination.Connected())
        stagingTables(ctx, QStringLiteral("drop"));
    ConnectDatabase(ctx, ctx.CurrentDatabase);
    if (ctx.conDestination.Connected())
        stagingTables(ctx, QStringLiteral("create"));
}
