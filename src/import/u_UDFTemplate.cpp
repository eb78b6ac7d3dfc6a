#include "u_UDFTemplate.h"

#include "../data/StagingTables.h"

namespace u_UDFTemplate {

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, UdfTemplateStagingTable(), action);
}

} // namespace u_UDFTemplate
