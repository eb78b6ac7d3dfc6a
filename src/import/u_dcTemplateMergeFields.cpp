#include "u_dcTemplateMergeFields.h"

#include "../data/PackageFormat.h"
#include "../data/StagingTables.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "ListStaging.h"

#include <QStringList>

namespace u_dcTemplateMergeFields {

namespace {

const QString kFile = QStringLiteral("dcTemplateMergeFields.csv");
constexpr int kColumns = 7;
const QString kLineFailed = QStringLiteral("ERROR: Insert dcTemplateMergeFields record to temporary table.");

// File columns, 0-based.
enum { TemplateKey = 0, MergeName = 1, TableName = 2, TpType = 3, FieldName = 4, AndOr = 5, MergeTemp = 6 };

QString stageStatement(const QStringList &v, const QString &mergeTemp)
{
    const QStringList values{PackageInteger(v[TemplateKey]),
                             QuotedStr(PackageText(v[MergeName])),
                             QuotedStr(PackageText(v[TableName])),
                             QuotedStr(PackageText(v[TpType])),
                             QuotedStr(PackageText(v[FieldName])),
                             QuotedStr(PackageText(v[AndOr])),
                             mergeTemp};
    return QStringLiteral("INSERT INTO [_DOCIMPTEMP_dcTemplateMergeFields]([dcTemplates_IDSEQ], [MERGE_NAME], "
                          "[TABLE_NAME], [TP_TYPE], [FIELD_NAME], [AND_OR], [merge_temp]) VALUES(") +
           values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString stagedStatement(const QStringList &v, const QString &mergeTemp)
{
    return QStringLiteral("SELECT * FROM dcTemplateMergeFields WHERE merge_temp = ") + mergeTemp +
           QStringLiteral(" AND MERGE_NAME = ") + QuotedStr(PackageText(v[MergeName]));
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, MergeFieldsStagingTable(), action);
}

void ImportDcTemplateMergeFields(Context &ctx, bool markersCleared)
{
    int count = 0;
    StageListFile(
        ctx, QStringLiteral("_DOCIMPTEMP_dcTemplateMergeFields"), kFile, false, kColumns, kLineFailed,
        [&](const QStringList &values) {
            const QString mergeTemp = PackageInteger(values[MergeTemp], QStringLiteral("NULL"));
            RunSQL(ctx, stageStatement(values, mergeTemp));
            if (markersCleared || (OpenSQL(ctx.sql, stagedStatement(values, mergeTemp)), ctx.sql.RecordCount() == 0)) {
                ShowResult(ctx, QStringLiteral("Inserted temp Merge Field %1: %2:%3...")
                                    .arg(QString::number(count), mergeTemp, values[MergeName]));
                ++count;
            }
        },
        [&ctx] { ctx.ui.ProcessEvents(); });
    ShowResult(ctx, QStringLiteral("Updating Contact Types..."));
    RunSQL(ctx, QStringLiteral("INSERT INTO tpType (TP_TYPE) SELECT DISTINCT TP_TYPE FROM "
                               "_DOCIMPTEMP_dcTemplateMergeFields WHERE TP_TYPE NOT IN (SELECT TP_TYPE FROM tpType) "
                               "AND (TP_TYPE IS NOT NULL AND TP_TYPE <> '') AND (TABLE_NAME = 'Contacts') "));
    ShowResult(ctx, QStringLiteral("Temp Merge Fields import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTemplateMergeFields
