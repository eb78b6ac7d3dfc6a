#pragma once

#include <QString>

class Context;

namespace u_dcTemplates {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

} // namespace u_dcTemplates
