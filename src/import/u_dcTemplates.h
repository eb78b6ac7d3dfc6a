#pragma once

#include <QString>
#include <QStringList>

class Context;
class TemplateBackup;

namespace u_dcTemplates {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// Stages Data\dcTemplates.csv and adds the document types the staged
// templates use. Every good line is staged; with overwrite clear, templates
// already installed are neither reported nor counted.
void ImportDcTemplates(Context &ctx, bool overwrite);
// The same, giving the names of the templates whose lines could not be staged.
QStringList stageTemplateList(Context &ctx, bool overwrite, TemplateBackup *runBackup = nullptr);

} // namespace u_dcTemplates
