#pragma once

#include <QString>

class Context;

namespace u_dcTypes {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// Adds the document types of Data\dcTypes.csv that dcTypes lacks; with
// overwrite set, types it holds also take the package's spelling.
void ImportDcTypes(Context &ctx, bool overwrite);

} // namespace u_dcTypes
