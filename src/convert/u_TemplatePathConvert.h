#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class Context;

namespace u_TemplatePathConvert {

// The local date and time; a test passes a fixed one.
using Clock = std::function<QDateTime()>;

// Copies every template document of the database into a folder per matter type
// below the database's Templates folder under ctx.Site.DocPath, rewrites the
// stored paths and marks the database as converted. The old documents stay
// where they were, and a database already marked is left alone.
void ConvertDocPaths(Context &ctx, const QString &databaseName, const Clock &now = &QDateTime::currentDateTime);

} // namespace u_TemplatePathConvert
