#include "u_dcTemplates.h"

#include "../data/PackageFormat.h"
#include "../data/PackageSchema.h"
#include "../data/StagingTables.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "ListStaging.h"

#include <QStringList>

namespace u_dcTemplates {

namespace {

const QString kLineFailed = QStringLiteral("ERROR: Insert dcTemplates record to temporary table.");

using namespace TemplateRow;

QString stageStatement(const QStringList &v)
{
    const QStringList values{QuotedStr(PackageText(v[Type])),
                             QuotedStr(PackageText(v[Name])),
                             PackageInteger(v[Merge]),
                             PackageInteger(v[General]),
                             QuotedStr(PackageText(v[MatterType])),
                             QuotedStr(PackageText(v[DocPath])),
                             QuotedStr(PackageText(v[DocExtension])),
                             PackageInteger(v[DocTemp]),
                             PackageInteger(v[FamlawFlag], QStringLiteral("0")),
                             PackageInteger(v[TxMerge], QStringLiteral("0"))};
    // The template's number and MERGE_ID are the practice database's own.
    return stagingInsert(TemplatesStagingTable(),
                         templateListFile().bracketedColumns({Type, Name, Merge, General, MatterType, DocPath,
                                                              DocExtension, DocTemp, FamlawFlag, TxMerge}),
                         values);
}

QString installedStatement(const QStringList &v)
{
    return QStringLiteral("SELECT * FROM dcTemplates WHERE doc_temp = ") + PackageInteger(v[DocTemp]) +
           QStringLiteral(" AND MATT_TYPE = ") + QuotedStr(PackageText(v[MatterType]));
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, TemplatesStagingTable(), action);
}

void ImportDcTemplates(Context &ctx, bool overwrite)
{
    int count = 0;
    StageListFile(ctx, {TemplatesStagingTable(), templateListFile(), kLineFailed}, [&](const QStringList &values) {
        RunSQL(ctx, stageStatement(values));
        // With overwrite every staged row is reported, so the
        // lookup could change nothing and is not sent.
        if (overwrite || (OpenSQL(ctx.sql, installedStatement(values)), ctx.sql.RecordCount() == 0)) {
            ShowResult(ctx, QStringLiteral("Inserting to temp table: ") + values[Name] + QStringLiteral("..."));
            ++count;
        }
    });
    ShowResult(ctx, QStringLiteral("Updating Document Types..."));
    RunSQL(ctx, QStringLiteral("INSERT INTO dcTypes SELECT DISTINCT Type FROM _DOCIMPTEMP_dcTemplates WHERE TYPE NOT "
                               "IN (SELECT Type FROM dcTypes)"));
    ShowResult(ctx, QStringLiteral("dcTemplates temp import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTemplates
