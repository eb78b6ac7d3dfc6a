#include "u_dcTemplates.h"

#include "../data/StagingTables.h"

namespace u_dcTemplates {

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, TemplatesStagingTable(), action);
}

} // namespace u_dcTemplates
