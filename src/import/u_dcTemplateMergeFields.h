#pragma once

#include <QString>

class Context;

namespace u_dcTemplateMergeFields {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// Stages Data\dcTemplateMergeFields.csv and adds the contact types that the
// staged contact fields use. Lets the window handle its messages after
// every line.
void ImportDcTemplateMergeFields(Context &ctx);

} // namespace u_dcTemplateMergeFields
