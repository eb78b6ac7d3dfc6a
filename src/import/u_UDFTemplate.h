#pragma once

#include <QList>
#include <QString>

class Context;
class TemplateBackup;
class Dialect;

namespace u_UDFTemplate {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// What an import did with one UDF or calculation template of the package.
struct LabelDecision {
    enum class Action {
        New,       // not in the database before
        Overwrite, // replaced the database's template of that name
        Kept,      // the database's template stays: the answer was No
        NotStaged, // its line failed; reported on the results line
    };
    QString name;
    Action action = Action::New;
};

// Merges the UDF templates of Data\MatterUDFTemplate.csv into
// MatterUDFTemplate, asking before each overwrite. The flag is taken like
// the other imports' and not consulted: every existing template is asked for.
// runBackup: the backup of the run it is part of; none: one of its own.
QList<LabelDecision> ImportUDFTemplates(Context &ctx, bool overwrite, TemplateBackup *runBackup = nullptr);

// Writes the calculation templates of Data\MatterCalcTemplate.csv into
// FileCalcLabel, asking before each overwrite. The caller checks that the
// file exists.
QList<LabelDecision> ImportCalcTemplates(Context &ctx, TemplateBackup *runBackup = nullptr);

// Gives every staged template's row in MatterUDFTemplate its staged labels
// and page captions.
QString updateUdfTemplatesSQL(const Dialect &dialect);

} // namespace u_UDFTemplate
