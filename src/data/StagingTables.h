#pragma once

#include "site/db/Dialect.h"

#include <QString>

class Context;

// The program's own tables in the practice database.
const TableDef &udfTemplateStagingTable();
const TableDef &dcTypesStagingTable();
const TableDef &mergeFieldsStagingTable();
const TableDef &templatesStagingTable();
const TableDef &profTemplatesStagingTable();

// "INSERT INTO [table](columns) VALUES(literals)": the statement that stages
// one package line, its values already written as SQL literals.
QString stagingInsert(const TableDef &table, const QString &columns, const QStringList &literals);

// Runs a table's create ("create") or drop ("drop") statement through RunSQL;
// any other action does nothing.
void runStagingAction(Context &ctx, const TableDef &table, const QString &action);

// The four staging tables of the imports, in their fixed order.
void stagingTables(Context &ctx, const QString &action);
// Makes the selected database the target, moving the staging tables with it.
// selected is the text of the selected entry, empty when none is.
void ChangeDatabase(Context &ctx, const QString &selected);

// The staging tables of one run: created now, dropped by drop() or, on the
// way out of an error, by the destructor, which then keeps quiet: the error
// that stopped the run is the one to report.
class StagingScope {
public:
    explicit StagingScope(Context &ctx);
    ~StagingScope();
    StagingScope(const StagingScope &) = delete;
    StagingScope &operator=(const StagingScope &) = delete;

    void drop();

private:
    Context &m_ctx;
    bool m_dropped = false;
};

// Whether ProfTemplates has NODE_ID and dcTemplates has FAMLAW_FLAG.
bool hasNodeIdColumn(Context &ctx);
bool hasFamlawFlagColumn(Context &ctx);
