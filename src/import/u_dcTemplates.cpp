/*
 * Stages the package's template list and adds to dcTypes the document types it brings that are not
 * there yet. The dcTemplates table is only read, to decide which rows are reported and counted;
 * the rows are handed over for staging either way. Names of lines that could not be staged are
 * collected and returned. The staging table must exist beforehand.
 */
#include "import/u_dcTemplates.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/ListStaging.h"
#include "import/TemplateBackup.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <QStringList>

namespace u_dcTemplates {

namespace {

const QString kLineFailed = QStringLiteral("ERROR: Insert dcTemplates record to temporary table.");

using namespace TemplateRow;

// Ten values in the same order as the column list in stageTemplateList; a change to one needs the
// same change in the other. The last two fall back to 0.
QStringList stagedValues(const QStringList &v)
{
    return {QuotedStr(packageText(v[Type])),
            QuotedStr(packageText(v[Name])),
            packageInteger(v[Merge]),
            packageInteger(v[General]),
            QuotedStr(packageText(v[MatterType])),
            QuotedStr(packageText(v[DocPath])),
            QuotedStr(packageText(v[DocExtension])),
            packageInteger(v[DocTemp]),
            packageInteger(v[FamlawFlag], QStringLiteral("0")),
            packageInteger(v[TxMerge], QStringLiteral("0"))};
}

// A template counts as installed only when number and matter type both match, so the same doc_temp
// under another matter type is not a match.
QString installedStatement(const QStringList &v)
{
    return QStringLiteral("SELECT * FROM dcTemplates WHERE doc_temp = ") + packageInteger(v[DocTemp]) +
           QStringLiteral(" AND MATT_TYPE = ") + QuotedStr(packageText(v[MatterType]));
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    runStagingAction(ctx, templatesStagingTable(), action);
}

// Runs the same staging without a run backup and drops the list of refused names.
void ImportDcTemplates(Context &ctx, bool overwrite)
{
    stageTemplateList(ctx, overwrite);
}

QStringList stageTemplateList(Context &ctx, bool overwrite, TemplateBackup *runBackup)
{
    int count = 0;
    // Filled by the failure callback below. A line too short to hold a name adds an empty string,
    // so the list still has one entry per failed line.
    QStringList refused;
    // The template's number and MERGE_ID are the practice database's own.
    static const QString columns = templateListFile().bracketedColumns(
        {Type, Name, Merge, General, MatterType, DocPath, DocExtension, DocTemp, FamlawFlag, TxMerge});
    stageListInBlocks(
        ctx, {templatesStagingTable(), templateListFile(), kLineFailed}, columns,
        [&](const QStringList &values) {
            // The callback copies values and overwrite, so it does not depend on this function's
            // arguments still existing when it runs; count is shared by reference and must outlive
            // the staging call.
            return StagedRow{stagedValues(values), [&ctx, &count, overwrite, values] {
                                 // With overwrite every staged row is reported, so the
                                 // lookup could change nothing and is not sent.
                                 if (overwrite ||
                                     (openSQL(ctx.sql, installedStatement(values)), ctx.sql.RecordCount() == 0)) {
                                     ShowResult(ctx, QStringLiteral("Inserting to temp table: ") + values[Name] +
                                                         QStringLiteral("..."));
                                     ++count;
                                 }
                             }};
        },
        [&](const QStringList &values) { refused << values.value(Name); });
    ShowResult(ctx, QStringLiteral("Updating Document Types..."));
    // Recorded before the insert, since afterwards the same SELECT would find nothing new. Both
    // statements must select the same types, or the undo record would differ from what was added.
    recordAdditions(ctx, runBackup, QStringLiteral("dcTypes"), QStringLiteral("TYPE"),
                    QStringLiteral("SELECT DISTINCT Type FROM _DOCIMPTEMP_dcTemplates WHERE TYPE NOT IN (SELECT Type "
                                   "FROM dcTypes)"));
    // DISTINCT adds a type once even when many templates share it. No target columns are named, so
    // the single selected value has to fit dcTypes as it stands.
    RunSQL(ctx, QStringLiteral("INSERT INTO dcTypes SELECT DISTINCT Type FROM _DOCIMPTEMP_dcTemplates WHERE TYPE NOT "
                               "IN (SELECT Type FROM dcTypes)"));
    ShowResult(ctx, QStringLiteral("dcTemplates temp import complete... (%1 rows)").arg(count));
    return refused;
}

} // namespace u_dcTemplates
