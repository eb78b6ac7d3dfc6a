#pragma once

#include <QString>

class Context;
class TemplateBackup;

namespace u_dcTemplateMergeFields {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// Stages Data\dcTemplateMergeFields.csv and adds the contact types that the
// staged contact fields use. Lets the window handle its messages after
// every line. The install run passes markersCleared: it has just set every
// merge_temp to NULL, so no staged row can be found installed and the
// per-line lookup is not sent.
void ImportDcTemplateMergeFields(Context &ctx, bool markersCleared = false, TemplateBackup *runBackup = nullptr);

} // namespace u_dcTemplateMergeFields
