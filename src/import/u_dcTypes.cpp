/*
 * Merges the package's document types into dcTypes by way of a staging table. Each staged row
 * carries a callback that looks its type up in dcTypes and reports and counts it; set-based
 * statements then do the actual writing. The counts hold only while the lookups run before those
 * statements.
 */
#include "import/u_dcTypes.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/ListStaging.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

namespace u_dcTypes {

void StagingTable(Context &ctx, const QString &action)
{
    runStagingAction(ctx, dcTypesStagingTable(), action);
}

void ImportDcTypes(Context &ctx, bool overwrite)
{
    int count = 0;
    stageListInBlocks(
        ctx,
        {dcTypesStagingTable(), typeListFile(), QStringLiteral("ERROR: Insert dcTypes record to temporary table.")},
        typeListFile().bracketedColumns(), [&](const QStringList &values) {
            const QString name = isBlank(values.first()) ? QStringLiteral("ERROR!!!") : values.first();
            // The callback outlives this lambda's locals, so it copies name; count stays a
            // reference because the total is read after staging.
            return StagedRow{
                {QuotedStr(name)}, [&ctx, &count, overwrite, name] {
                    openSQL(ctx.sql, QStringLiteral("SELECT * FROM dcTypes WHERE TYPE = %1").arg(QuotedStr(name)));
                    if (ctx.sql.RecordCount() == 0) {
                        ShowResult(ctx, QStringLiteral("Inserted dcTypes: ") + name + QStringLiteral("..."));
                        ++count;
                    } else if (overwrite) {
                        ShowResult(ctx, QStringLiteral("Updating dcTypes: ") + name + QStringLiteral("..."));
                        ++count;
                    }
                }};
        });
    // SELECT * pairs columns by position, so both tables must keep the same column order.
    RunSQL(ctx, QStringLiteral("INSERT INTO dcTypes SELECT * FROM _DOCIMPTEMP_dcTypes WHERE TYPE NOT IN (SELECT "
                               "TYPE FROM dcTypes)"));
    // With "invoice" stored and "Invoice" staged, the stored spelling becomes "Invoice".
    if (overwrite) {
        // The staging key ignores letter case, so each stored type matches at
        // most one staged row.
        RunSQL(ctx, QStringLiteral("UPDATE dcTypes SET TYPE = (SELECT s.TYPE FROM _DOCIMPTEMP_dcTypes s WHERE "
                                   "s.TYPE = dcTypes.TYPE) WHERE TYPE IN (SELECT TYPE FROM _DOCIMPTEMP_dcTypes)"));
    }
    // Three staged types, one of them new, give 1 with overwrite clear and 3 with it set.
    ShowResult(ctx, QStringLiteral("dcTypes import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTypes
