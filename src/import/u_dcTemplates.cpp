#include "u_dcTemplates.h"

#include "../data/PackageFormat.h"
#include "../data/StagingTables.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "ListStaging.h"

#include <QStringList>

namespace u_dcTemplates {

namespace {

const QString kFile = QStringLiteral("dcTemplates.csv");
constexpr int kColumns = 12;
const QString kLineFailed = QStringLiteral("ERROR: Insert dcTemplates record to temporary table.");

// File columns, 0-based.
enum {
    Type = 1,
    Name = 2,
    Merge = 3,
    General = 4,
    MattType = 6,
    DocPath = 7,
    DocExtension = 8,
    DocTemp = 9,
    FamlawFlag = 10,
    TxMerge = 11
};

QString stageStatement(const QStringList &v)
{
    const QStringList values{QuotedStr(PackageText(v[Type])),
                             QuotedStr(PackageText(v[Name])),
                             PackageInteger(v[Merge]),
                             PackageInteger(v[General]),
                             QuotedStr(PackageText(v[MattType])),
                             QuotedStr(PackageText(v[DocPath])),
                             QuotedStr(PackageText(v[DocExtension])),
                             PackageInteger(v[DocTemp]),
                             PackageInteger(v[FamlawFlag], QStringLiteral("0")),
                             PackageInteger(v[TxMerge], QStringLiteral("0"))};
    return QStringLiteral("INSERT INTO [_DOCIMPTEMP_dcTemplates]([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], "
                          "[DOC_PATH], [DOC_EXTENSION], [doc_temp], [FAMLAW_FLAG], [TX_MERGE]) VALUES(") +
           values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString installedStatement(const QStringList &v)
{
    return QStringLiteral("SELECT * FROM dcTemplates WHERE doc_temp = ") + PackageInteger(v[DocTemp]) +
           QStringLiteral(" AND MATT_TYPE = ") + QuotedStr(PackageText(v[MattType]));
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, TemplatesStagingTable(), action);
}

void ImportDcTemplates(Context &ctx, bool overwrite)
{
    int count = 0;
    StageListFile(ctx, QStringLiteral("_DOCIMPTEMP_dcTemplates"), kFile, false, kColumns, kLineFailed,
                  [&](const QStringList &values) {
                      RunSQL(ctx, stageStatement(values));
                      // With overwrite every staged row is reported, so the
                      // lookup could change nothing and is not sent.
                      if (overwrite || (OpenSQL(ctx.sql, installedStatement(values)), ctx.sql.RecordCount() == 0)) {
                          ShowResult(ctx, QStringLiteral("Inserting to temp table: ") + values[Name] +
                                              QStringLiteral("..."));
                          ++count;
                      }
                  });
    ShowResult(ctx, QStringLiteral("Updating Document Types..."));
    RunSQL(ctx, QStringLiteral("INSERT INTO dcTypes SELECT DISTINCT Type FROM _DOCIMPTEMP_dcTemplates WHERE TYPE NOT "
                               "IN (SELECT Type FROM dcTypes)"));
    ShowResult(ctx, QStringLiteral("dcTemplates temp import complete... (%1 rows)").arg(count));
}

} // namespace u_dcTemplates
