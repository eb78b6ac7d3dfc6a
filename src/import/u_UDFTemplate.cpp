/*
 * Brings two kinds of label template from package lists into the database, asking before an
 * existing row is replaced. UDF templates are gathered in a staging table and reach
 * MatterUDFTemplate through two statements at the end, while calculation templates are written to
 * FileCalcLabel one line at a time. On both paths a row is looked up by name, confirmed, saved to
 * the backup and undo record, and only then written. The staging table has to exist before the UDF
 * import runs. Both imports look rows up through ctx.sql, so the row found must be read before
 * another query is opened there.
 */
#include "import/u_UDFTemplate.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/ListStaging.h"
#include "import/TemplateBackup.h"
#include "import/UndoRecord.h"
#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/records/AuditLog.h"

#include <QStringList>

namespace u_UDFTemplate {

namespace {

// Both texts go in with a single arg call, so a template name that itself contains %1 or %2 is
// shown unchanged.
QString overwritePrompt(const QString &kind, const QString &name)
{
    return QStringLiteral("%1 Template '%2' already exists.\rDo you want to overwrite it?").arg(kind, name);
}

// Blank labels and page captions take their header names; the name stays as read.
QStringList withUdfDefaults(QStringList values)
{
    const QStringList &defaults = udfTemplateHeaderNames();
    // Starts at 1 because position 0 is the name. Defaults are matched by position, so a blank
    // value at 5 takes header name 5, and values must not be longer than the header list.
    for (int i = 1; i < values.size(); ++i) {
        if (isBlank(values[i]))
            values[i] = defaults[i];
    }
    return values;
}

// Keeps the order of the values, which must match the column list of the insert they are used in.
QStringList quotedValues(const QStringList &values)
{
    QStringList literals;
    for (const QString &value : values)
        literals << QuotedStr(value);
    return literals;
}

QString updateCalcStatement(const QStringList &values)
{
    const QStringList &columns = calcTemplateColumns();
    QStringList assignments;
    // Column 0 is TYPE, the key: it selects the row in the WHERE clause and is not assigned. The
    // values must be in column order and at least as many as the columns.
    for (int i = 1; i < columns.size(); ++i)
        assignments << columns[i] + QStringLiteral(" = ") + QuotedStr(values[i]);
    return QStringLiteral("UPDATE FileCalcLabel SET ") + assignments.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE TYPE = ") + QuotedStr(values[0]);
}

// The row the query stands on, column by column.
QStringList currentRow(const Query &query, const QStringList &columns)
{
    // Reads by column name, so the result follows the order of the given list, whatever order the
    // table has.
    QStringList values;
    for (const QString &column : columns)
        values << query.FieldByName(column).asString();
    return values;
}

AuditRow auditRow(const QString &table, const QString &name, const QString &action)
{
    // The reason and backup folder stay unset here; callers fill them in where they apply.
    AuditRow row;
    row.table = table;
    row.name = name;
    row.action = action;
    return row;
}

// The row as the install writes it, for the undo record.
TableRow writtenRow(const QStringList &columns, const QStringList &values)
{
    TableRow row;
    // A missing value is recorded as an empty string, since value(i) tolerates an index past the
    // end.
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), values.value(i));
    return row;
}

// Says that a row was not written, and why.
bool refuse(Context &ctx, const QString &kind, const RecordedLabel &label, const QString &notDone,
            const QString &reason)
{
    // The result is false in every case, so saveOverwritten can return it directly and its caller
    // skips the write.
    ShowResult(ctx, QStringLiteral("%1 Template not %2: %3 (%4).").arg(kind, notDone, label.name, reason));
    AuditRow row = auditRow(label.table, label.name, QStringLiteral("refused"));
    row.reason = reason;
    recordRow(ctx, row);
    return false;
}

// Saves a row about to be overwritten, into the package and the undo
// record; false, after saying so, when the backup cannot take it and the row
// must stay as it is. A row the install adds goes into the record only, and
// one the record cannot take is not added.
bool saveOverwritten(Context &ctx, TemplateBackup *backup, const QString &kind, const RecordedLabel &label,
                     const QStringList &oldValues)
{
    // Without a backup there is nothing to save or record, and the write may go ahead.
    if (!backup)
        return true;
    // No old row means the install is adding one. There is nothing to copy into the package, but
    // the undo record still needs the entry.
    if (!label.old) {
        try {
            backup->record().label(label);
            return true;
        } catch (const RecordError &e) {
            return refuse(ctx, kind, label, QStringLiteral("installed"),
                          QStringLiteral("the undo record could not take it: ") + e.text());
        }
    }
    // keep() is reached only after the package and the undo record have both taken the row; an
    // error from either one skips it.
    SaveGuard guard(backup);
    try {
        // The table name alone picks the save routine, and any name other than FileCalcLabel is
        // saved as a UDF template.
        if (label.table == QLatin1String("FileCalcLabel"))
            backup->saveCalcTemplate(oldValues);
        else
            backup->saveUdfTemplate(oldValues);
        backup->record().label(label);
        guard.keep();
        return true;
    } catch (const Error &e) {
        return refuse(ctx, kind, label, QStringLiteral("replaced"),
                      QStringLiteral("it could not be saved to the backup: ") + e.text());
    }
}

} // namespace

void StagingTable(Context &ctx, const QString &action)
{
    runStagingAction(ctx, udfTemplateStagingTable(), action);
}

QString updateUdfTemplatesSQL(const Dialect &dialect)
{
    QStringList columns;
    for (int i = 1; i <= 70; ++i)
        columns << QStringLiteral("UDF_Label_%1").arg(i);
    for (int i = 1; i <= 7; ++i)
        columns << QStringLiteral("UDF_PAGE_%1").arg(i);
    // Builds 77 assignments, 70 labels and 7 page captions, each reading its own column from the
    // staged row of the same name. The first is UDF_Label_1 = (SELECT UDF_Label_1 ... WHERE
    // UDF_Name = u.UDF_Name).
    QStringList assignments;
    for (const QString &column : columns) {
        assignments << QStringLiteral("%1 = (SELECT %1 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = "
                                      "u.UDF_Name)")
                           .arg(column);
    }
    // The condition restricts the update to staged names. Without it the subqueries would find
    // nothing for the other templates and set their labels to NULL.
    return dialect.updateAliased(QStringLiteral("MatterUDFTemplate"), QStringLiteral("u"),
                                 assignments.join(QStringLiteral(", ")),
                                 QStringLiteral("UDF_Name IN (SELECT UDF_Name FROM _DOCIMPTEMP_MatterUDFTemplate)"));
}

QList<LabelDecision> ImportUDFTemplates(Context &ctx, bool /*overwrite*/, TemplateBackup *runBackup)
{
    const BackupScope scope(ctx, runBackup);
    TemplateBackup *const backup = scope.get();
    const QString table = QStringLiteral("MatterUDFTemplate");
    // Nothing is overwritten unless the last statements run.
    SaveGuard saves(backup);
    // Audit rows for written templates wait here until the final statements have run, so a failed
    // merge leaves no entry claiming a replacement. Kept templates are recorded at once, as
    // nothing more happens to them.
    QList<AuditRow> written;
    int count = 0;
    QList<LabelDecision> decisions;
    stageListFile(
        ctx,
        {udfTemplateStagingTable(), udfTemplateFile(),
         QStringLiteral("ERROR: Insert UDF template record to temporary table."), false},
        [&](const QStringList &read) {
            const QStringList values = withUdfDefaults(read);
            const QString &name = values.first();
            // The result stays open on ctx.sql, because the old row is read from it further down,
            // after the question has been answered.
            openSQL(ctx.sql, QStringLiteral("SELECT * FROM MatterUDFTemplate WHERE UDF_NAME = ") + QuotedStr(name));
            const bool exists = ctx.sql.RecordCount() != 0;
            if (exists && !ctx.ui.askYesNo(overwritePrompt(QStringLiteral("UDF"), name))) {
                decisions.append({name, LabelDecision::Action::Kept});
                recordRow(ctx, auditRow(table, name, QStringLiteral("kept")));
                // Returning before the insert keeps this template out of the staging table, and so
                // out of both final statements.
                return;
            }
            SaveGuard save(backup);
            const RecordedLabel label{table, udfTemplateColumns().first(), name,
                                      exists ? std::optional<TableRow>(ctx.sql.rowValues(0)) : std::nullopt,
                                      writtenRow(udfTemplateColumns(), values)};
            // A refusal leaves an existing template in place, which counts as Kept; a new one has
            // no row to keep and counts as NotStaged.
            if (!saveOverwritten(ctx, backup, QStringLiteral("UDF"), label,
                                 exists ? currentRow(ctx.sql, udfTemplateColumns()) : QStringList())) {
                decisions.append({name, exists ? LabelDecision::Action::Kept : LabelDecision::Action::NotStaged});
                return;
            }
            RunSQL(ctx, stagingInsert(udfTemplateStagingTable(), udfTemplateFile().bracketedColumns(),
                                      quotedValues(values)));
            // Reached only when the staging insert succeeded.
            save.keep();
            ShowResult(ctx, QStringLiteral("Inserted UDF Template: ") + name + QStringLiteral("..."));
            decisions.append({name, exists ? LabelDecision::Action::Overwrite : LabelDecision::Action::New});
            ++count;
            written << auditRow(table, name, exists ? QStringLiteral("replaced") : QStringLiteral("inserted"));
            if (exists && backup)
                written.last().backupFolder = backup->folder();
        },
        [&](const QStringList &values) {
            decisions.append({values.first(), LabelDecision::Action::NotStaged});
        });
    // Adds the staged names that the table lacks. SELECT * without a column list relies on both
    // tables having the same columns in the same order.
    RunSQL(ctx, QStringLiteral("INSERT INTO MatterUDFTemplate SELECT * FROM _DOCIMPTEMP_MatterUDFTemplate WHERE "
                               "UDF_Name NOT IN (SELECT UDF_Name FROM MatterUDFTemplate)"));
    // Covers every staged name, so rows just inserted receive the values they already have and the
    // overwritten ones receive their new labels.
    RunSQL(ctx, updateUdfTemplatesSQL(ctx.dialect()));
    saves.keep();
    for (const AuditRow &row : written)
        recordRow(ctx, row);
    ShowResult(ctx, QStringLiteral("UDF Template import complete... (%1 rows)").arg(count));
    return decisions;
}

QList<LabelDecision> ImportCalcTemplates(Context &ctx, TemplateBackup *runBackup)
{
    const BackupScope scope(ctx, runBackup);
    TemplateBackup *const backup = scope.get();
    const QString table = QStringLiteral("FileCalcLabel");
    int count = 0;
    QList<LabelDecision> decisions;
    // There is no staging here: each line is asked for, saved, written and audited before the next
    // is handled.
    for (const QString &line : readPackageFile(ctx, calcTemplateFile().name, calcTemplateFile().hasHeader)) {
        const QStringList values = splitPackageLine(line, calcTemplateFile().columnCount());
        const QString &key = values.first();
        openSQL(ctx.sql, QStringLiteral("SELECT * FROM FileCalcLabel WHERE TYPE = ") + QuotedStr(key));
        const bool exists = ctx.sql.RecordCount() != 0;
        // The old values and the label's full row are copied out before Close, as both are needed
        // after the query is gone.
        const QStringList old = exists ? currentRow(ctx.sql, calcTemplateColumns()) : QStringList();
        const RecordedLabel label{table, calcTemplateColumns().first(), key,
                                  exists ? std::optional<TableRow>(ctx.sql.rowValues(0)) : std::nullopt,
                                  writtenRow(calcTemplateColumns(), values)};
        ctx.sql.Close();
        if (exists && !ctx.ui.askYesNo(overwritePrompt(QStringLiteral("Calc"), key))) {
            decisions.append({key, LabelDecision::Action::Kept});
            recordRow(ctx, auditRow(table, key, QStringLiteral("kept")));
            continue;
        }
        SaveGuard save(backup);
        if (!saveOverwritten(ctx, backup, QStringLiteral("Calc"), label, old)) {
            decisions.append({key, exists ? LabelDecision::Action::Kept : LabelDecision::Action::NotStaged});
            continue;
        }
        // A new template first gets a row holding only its TYPE, then the update below fills in
        // the other columns. One update statement thus serves both cases: for a new key K, INSERT
        // K, then UPDATE ... WHERE TYPE = K.
        if (!exists)
            RunSQL(ctx,
                   QStringLiteral("INSERT INTO FileCalcLabel (TYPE) VALUES (") + QuotedStr(key) + QLatin1Char(')'));
        RunSQL(ctx, updateCalcStatement(values));
        // Comes after both statements, so an error in either leaves the saved row unkept.
        save.keep();
        ++count;
        decisions.append({key, exists ? LabelDecision::Action::Overwrite : LabelDecision::Action::New});
        AuditRow row = auditRow(table, key, exists ? QStringLiteral("replaced") : QStringLiteral("inserted"));
        if (exists && backup)
            row.backupFolder = backup->folder();
        recordRow(ctx, row);
    }
    ShowResult(ctx, QStringLiteral("Calc Template import complete... (%1 rows)").arg(count));
    return decisions;
}

} // namespace u_UDFTemplate
