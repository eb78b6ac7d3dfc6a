#pragma once

#include <QString>

class Context;

namespace u_dcTemplateMergeFields {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

} // namespace u_dcTemplateMergeFields
