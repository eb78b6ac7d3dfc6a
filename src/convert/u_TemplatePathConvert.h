#pragma once

#include <QString>

class Context;

namespace u_TemplatePathConvert {

// Copies every template document of the database into a folder per matter type
// below the database's Templates folder under ctx.site.DocPath, rewrites the
// stored paths and marks the database as converted. The old documents stay
// where they were, no file is ever replaced by another document, and a
// database already marked is left alone.
void ConvertDocPaths(Context &ctx, const QString &databaseName);

} // namespace u_TemplatePathConvert
