/*
 * Stages the package's merge field list and then adds to tpType the contact types that staged
 * Contacts fields use and tpType lacks. The installed dcTemplateMergeFields table is only read
 * here, and that lookup decides what is reported and counted, not what is staged. The staging
 * table must exist before the import runs.
 */
#include "import/u_dcTemplateMergeFields.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/ListStaging.h"
#include "import/TemplateBackup.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <QStringList>

namespace u_dcTemplateMergeFields {

namespace {

const QString kLineFailed = QStringLiteral("ERROR: Insert dcTemplateMergeFields record to temporary table.");

using namespace MergeFieldRow;

// The order must match the bracketed columns of the merge field list. mergeTemp arrives as
// finished SQL text, so the insert and the lookup use the same value.
QStringList stagedValues(const QStringList &v, const QString &mergeTemp)
{
    return {packageInteger(v[TemplateKey]),
            QuotedStr(packageText(v[MergeName])),
            QuotedStr(packageText(v[TableName])),
            QuotedStr(packageText(v[TpType])),
            QuotedStr(packageText(v[FieldName])),
            QuotedStr(packageText(v[AndOr])),
            mergeTemp};
}

// mergeTemp goes in unquoted. When it is NULL, the comparison holds for no row in standard SQL, so
// the field counts as not installed.
QString stagedStatement(const QStringList &v, const QString &mergeTemp)
{
    return QStringLiteral("SELECT * FROM dcTemplateMergeFields WHERE merge_temp = ") + mergeTemp +
           QStringLiteral(" AND MERGE_NAME = ") + QuotedStr(packageText(v[MergeName]));
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    runStagingAction(ctx, mergeFieldsStagingTable(), action);
}

void ImportDcTemplateMergeFields(Context &ctx, bool markersCleared, TemplateBackup *runBackup)
{
    int count = 0;
    stageListInBlocks(ctx, {mergeFieldsStagingTable(), mergeFieldListFile(), kLineFailed, true, true},
                      mergeFieldListFile().bracketedColumns(), [&](const QStringList &values) {
                          const QString mergeTemp = packageInteger(values[MergeTemp], QStringLiteral("NULL"));
                          // The callback holds its own copies of values and mergeTemp, so it can
                          // run after this function has returned; only the count is shared.
                          return StagedRow{
                              stagedValues(values, mergeTemp), [&ctx, &count, markersCleared, values, mergeTemp] {
                                  // The comma operator opens the query before its record count is
                                  // read, and markersCleared skips both.
                                  if (markersCleared || (openSQL(ctx.sql, stagedStatement(values, mergeTemp)),
                                                         ctx.sql.RecordCount() == 0)) {
                                      // The number shown is the count before this row: three
                                      // reported rows appear as 0, 1 and 2, and the closing line
                                      // says 3.
                                      ShowResult(ctx, QStringLiteral("Inserted temp Merge Field %1: %2:%3...")
                                                          .arg(QString::number(count), mergeTemp, values[MergeName]));
                                      ++count;
                                  }
                              }};
                      });
    ShowResult(ctx, QStringLiteral("Updating Contact Types..."));
    const QString added = QStringLiteral("SELECT DISTINCT TP_TYPE FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE TP_TYPE "
                                         "NOT IN (SELECT TP_TYPE FROM tpType) AND (TP_TYPE IS NOT NULL AND TP_TYPE <> "
                                         "'') AND (TABLE_NAME = 'Contacts') ");
    // Must run before the insert. Afterwards the same SELECT would no longer find the new types,
    // and the undo record would miss them.
    recordAdditions(ctx, runBackup, QStringLiteral("tpType"), QStringLiteral("TP_TYPE"), added);
    RunSQL(ctx, QStringLiteral("INSERT INTO tpType (TP_TYPE) ") + added);
    ShowResult(ctx, QStringLiteral("Temp Merge Fields import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTemplateMergeFields
