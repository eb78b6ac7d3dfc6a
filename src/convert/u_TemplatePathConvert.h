#pragma once

#include <QList>
#include <QString>

class Context;

namespace u_TemplatePathConvert {

// A template whose document the run did not touch, and why.
struct LeftAlone {
    int idseq = 0;
    QString name;
    QString matterType;
    QString reason;
};

// How a run ended, beside what the results line showed.
struct ConvertOutcome {
    bool alreadyConverted = false; // marked before the run: nothing was done
    int moved = 0;                 // templates copied to their new place
    int missing = 0;               // templates pointed at their new place without a document
    QList<LeftAlone> leftAlone;    // while any is here, the database stays unmarked
};

// Copies every template document of the database into a folder per matter type
// below the database's Templates folder under ctx.site.DocPath, rewrites the
// stored paths and marks the database as converted. The old documents stay
// where they were, no file is ever replaced by another document, and a
// database already marked is left alone.
ConvertOutcome ConvertDocPaths(Context &ctx, const QString &databaseName);

} // namespace u_TemplatePathConvert
