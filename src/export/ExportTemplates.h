#pragma once

#include <QString>
#include <QStringList>

class Context;
class TemplateSelectorModel;

// The work of the export window: choosing the matter type, the ticks, and
// writing the template package.
namespace ExportTemplates {

// The menu item: clears every tick of the database and reads the selector
// again when it is open.
void openExport(Context &ctx, TemplateSelectorModel &selector);

// How the opening work ended: ready for a run, or refused with the message
// its box showed.
struct Opening {
    bool ready = false;
    QString message;
};

// The first paint after opening, given the matter type as typed: makes its
// package folder, lists its templates and stores the package keys. A code
// that MatterTypes does not hold, or that cannot name a folder, is shown in a
// box and refused before anything is written; the window then closes.
Opening openingWork(Context &ctx, TemplateSelectorModel &selector, const QString &matterType);

// Check All (true) and Check None (false): every template of the database.
void setAllTicks(Context &ctx, TemplateSelectorModel &selector, bool checked);

// How a run ended, for a front end that reports more than the closing box.
struct ExportOutcome {
    bool complete = false;   // it reached "Export complete."
    QString message;         // what ended it, or the completion
    QStringList notExported; // templates whose document was not copied
};

// The run of "Export Templates", given the texts of the two edit boxes of
// "Export Labels". It ends with one message box saying how it went.
ExportOutcome exportRun(Context &ctx, TemplateSelectorModel &selector, const QString &udfLabels,
                        const QString &calcLabels);

// What the window does from its opening to the end of one run, without a
// window: the named templates of the matter type are ticked (every one when
// none is named), and a name that no template of it has ends it before the
// run, as a refused opening does.
ExportOutcome exportTemplates(Context &ctx, const QString &matterType, const QStringList &templateNames,
                              const QString &udfLabels = {}, const QString &calcLabels = {});

} // namespace ExportTemplates
