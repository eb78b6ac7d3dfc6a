#include "u_dcTypes.h"

#include "../data/StagingTables.h"

namespace u_dcTypes {

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, DcTypesStagingTable(), action);
}

} // namespace u_dcTypes
