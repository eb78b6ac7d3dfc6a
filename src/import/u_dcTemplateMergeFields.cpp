#include "u_dcTemplateMergeFields.h"

#include "../data/StagingTables.h"

namespace u_dcTemplateMergeFields {

void StagingTable(Context &ctx, const QString &action)
{
    RunStagingAction(ctx, MergeFieldsStagingTable(), action);
}

} // namespace u_dcTemplateMergeFields
