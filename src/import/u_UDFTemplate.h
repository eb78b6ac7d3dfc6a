#pragma once

#include <QString>

class Context;
class Dialect;

namespace u_UDFTemplate {

// Creates ("create") or drops ("drop") this unit's staging table.
void StagingTable(Context &ctx, const QString &action);

// Merges the UDF templates of Data\MatterUDFTemplate.csv into
// MatterUDFTemplate, asking before each overwrite. The flag is taken like
// the other imports' and not consulted: every existing template is asked for.
void ImportUDFTemplates(Context &ctx, bool overwrite);

// Writes the calculation templates of Data\MatterCalcTemplate.csv into
// FileCalcLabel, asking before each overwrite. The caller checks that the
// file exists.
void ImportCalcTemplates(Context &ctx);

// Gives every staged template's row in MatterUDFTemplate its staged labels
// and page captions.
QString UpdateUdfTemplatesSQL(const Dialect &dialect);

} // namespace u_UDFTemplate
