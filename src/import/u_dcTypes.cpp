#include "u_dcTypes.h"

#include "../data/PackageFormat.h"
#include "../data/StagingTables.h"
#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"

namespace u_dcTypes {

namespace {

const QString kFile = QStringLiteral("dcTypes.csv");

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, DcTypesStagingTable(), action);
}

void ImportDcTypes(Context &ctx, bool overwrite)
{
    RunSQL(ctx, QStringLiteral("DELETE FROM _DOCIMPTEMP_dcTypes"));
    FindPackageFile(ctx, kFile);
    int count = 0;
    for (const QString &line : ReadPackageFile(ctx, kFile, true)) {
        QString name = SplitPackageLine(line, 1).first();
        if (IsBlank(name))
            name = QStringLiteral("ERROR!!!");
        try {
            RunSQL(ctx, QStringLiteral("INSERT INTO [_DOCIMPTEMP_dcTypes]([TYPE]) VALUES(%1)").arg(QuotedStr(name)));
            OpenSQL(ctx.sql, QStringLiteral("SELECT * FROM dcTypes WHERE TYPE = %1").arg(QuotedStr(name)));
            if (ctx.sql.RecordCount() == 0) {
                ShowResult(ctx, QStringLiteral("Inserted dcTypes: ") + name + QStringLiteral("..."));
                ++count;
            } else if (overwrite) {
                ShowResult(ctx, QStringLiteral("Updating dcTypes: ") + name + QStringLiteral("..."));
                ++count;
            }
        } catch (const DataAccessError &) {
            ShowResult(ctx, QStringLiteral("ERROR: Insert dcTypes record to temporary table."));
        }
    }
    RunSQL(ctx, QStringLiteral("INSERT INTO dcTypes SELECT * FROM _DOCIMPTEMP_dcTypes WHERE TYPE NOT IN (SELECT "
                               "TYPE FROM dcTypes)"));
    if (overwrite) {
        // The staging key ignores letter case, so each stored type matches at
        // most one staged row.
        RunSQL(ctx, QStringLiteral("UPDATE dcTypes SET TYPE = (SELECT s.TYPE FROM _DOCIMPTEMP_dcTypes s WHERE "
                                   "s.TYPE = dcTypes.TYPE) WHERE TYPE IN (SELECT TYPE FROM _DOCIMPTEMP_dcTypes)"));
    }
    ShowResult(ctx, QStringLiteral("dcTypes import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTypes
