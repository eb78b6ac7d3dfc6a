#include "u_UDFTemplate.h"

#include "../data/PackageFormat.h"
#include "../data/StagingTables.h"
#include "../data/TemplateColumns.h"
#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"

#include <QStringList>

namespace u_UDFTemplate {

namespace {

const QString kUdfFile = QStringLiteral("MatterUDFTemplate.csv");
const QString kCalcFile = QStringLiteral("MatterCalcTemplate.csv");

QString overwritePrompt(const QString &kind, const QString &name)
{
    return QStringLiteral("%1 Template '%2' already exists.\rDo you want to overwrite it?").arg(kind, name);
}

// Blank labels and page captions take their header names; the name stays as read.
QStringList withUdfDefaults(QStringList values)
{
    const QStringList &defaults = UdfTemplateHeaderNames();
    for (int i = 1; i < values.size(); ++i) {
        if (IsBlank(values[i]))
            values[i] = defaults[i];
    }
    return values;
}

QString stageUdfStatement(const QStringList &values)
{
    QStringList columns;
    for (const QString &column : UdfTemplateColumns())
        columns << QLatin1Char('[') + column + QLatin1Char(']');
    QStringList literals;
    for (const QString &value : values)
        literals << QuotedStr(value);
    return QStringLiteral("INSERT INTO [_DOCIMPTEMP_MatterUDFTemplate](") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES(") + literals.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString updateCalcStatement(const QStringList &values)
{
    const QStringList &columns = CalcTemplateColumns();
    QStringList assignments;
    for (int i = 1; i < columns.size(); ++i)
        assignments << columns[i] + QStringLiteral(" = ") + QuotedStr(values[i]);
    return QStringLiteral("UPDATE FileCalcLabel SET ") + assignments.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE TYPE = ") + QuotedStr(values[0]);
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, UdfTemplateStagingTable(), action);
}

QString UpdateUdfTemplatesSQL(const Dialect &dialect)
{
    QStringList columns;
    for (int i = 1; i <= 70; ++i)
        columns << QStringLiteral("UDF_Label_%1").arg(i);
    for (int i = 1; i <= 7; ++i)
        columns << QStringLiteral("UDF_PAGE_%1").arg(i);
    QStringList assignments;
    for (const QString &column : columns) {
        assignments << QStringLiteral("%1 = (SELECT %1 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = "
                                      "u.UDF_Name)")
                           .arg(column);
    }
    return dialect.updateAliased(QStringLiteral("MatterUDFTemplate"), QStringLiteral("u"),
                                 assignments.join(QStringLiteral(", ")),
                                 QStringLiteral("UDF_Name IN (SELECT UDF_Name FROM _DOCIMPTEMP_MatterUDFTemplate)"));
}

QList<LabelDecision> ImportUDFTemplates(Context &ctx, bool /*overwrite*/)
{
    RunSQL(ctx, QStringLiteral("DELETE FROM _DOCIMPTEMP_MatterUDFTemplate"));
    FindPackageFile(ctx, kUdfFile);
    int count = 0;
    QList<LabelDecision> decisions;
    for (const QString &line : ReadPackageFile(ctx, kUdfFile, true)) {
        const QStringList values = withUdfDefaults(SplitPackageLine(line, int(UdfTemplateColumns().size())));
        const QString &name = values.first();
        try {
            OpenSQL(ctx.sql, QStringLiteral("SELECT * FROM MatterUDFTemplate WHERE UDF_NAME = ") + QuotedStr(name));
            const bool exists = ctx.sql.RecordCount() != 0;
            if (exists && !ctx.ui.AskYesNo(overwritePrompt(QStringLiteral("UDF"), name))) {
                decisions.append({name, LabelDecision::Action::Kept});
                continue;
            }
            RunSQL(ctx, stageUdfStatement(values));
            ShowResult(ctx, QStringLiteral("Inserted UDF Template: ") + name + QStringLiteral("..."));
            decisions.append({name, exists ? LabelDecision::Action::Overwrite : LabelDecision::Action::New});
            ++count;
        } catch (const DataAccessError &) {
            ShowResult(ctx, QStringLiteral("ERROR: Insert UDF template record to temporary table."));
            decisions.append({name, LabelDecision::Action::NotStaged});
        }
    }
    RunSQL(ctx, QStringLiteral("INSERT INTO MatterUDFTemplate SELECT * FROM _DOCIMPTEMP_MatterUDFTemplate WHERE "
                               "UDF_Name NOT IN (SELECT UDF_Name FROM MatterUDFTemplate)"));
    RunSQL(ctx, UpdateUdfTemplatesSQL(ctx.dialect()));
    ShowResult(ctx, QStringLiteral("UDF Template import complete... (%1 rows)").arg(count));
    return decisions;
}

QList<LabelDecision> ImportCalcTemplates(Context &ctx)
{
    int count = 0;
    QList<LabelDecision> decisions;
    for (const QString &line : ReadPackageFile(ctx, kCalcFile, true)) {
        const QStringList values = SplitPackageLine(line, int(CalcTemplateColumns().size()));
        const QString &key = values.first();
        OpenSQL(ctx.sql, QStringLiteral("SELECT * FROM FileCalcLabel WHERE TYPE = ") + QuotedStr(key));
        bool write = true;
        const bool exists = ctx.sql.RecordCount() != 0;
        if (exists)
            write = ctx.ui.AskYesNo(overwritePrompt(QStringLiteral("Calc"), key));
        else
            RunSQL(ctx,
                   QStringLiteral("INSERT INTO FileCalcLabel (TYPE) VALUES (") + QuotedStr(key) + QLatin1Char(')'));
        ctx.sql.Close();
        if (write) {
            RunSQL(ctx, updateCalcStatement(values));
            ++count;
        }
        decisions.append({key, !exists ? LabelDecision::Action::New
                               : write ? LabelDecision::Action::Overwrite
                                       : LabelDecision::Action::Kept});
    }
    ShowResult(ctx, QStringLiteral("Calc Template import complete... (%1 rows)").arg(count));
    return decisions;
}

} // namespace u_UDFTemplate
