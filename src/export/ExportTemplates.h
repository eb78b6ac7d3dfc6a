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

// The first paint after opening: asks for the matter type, makes its package
// folder and MattType.txt, lists its templates and stores the package keys.
// A code that MatterTypes does not hold, or that cannot name a folder, is
// reported and ends in SilentAbort, before anything is written; the window
// then closes.
void openingWork(Context &ctx, TemplateSelectorModel &selector);

// Check All (true) and Check None (false): every template of the database.
void setAllTicks(Context &ctx, TemplateSelectorModel &selector, bool checked);

// How a run ended, for a front end that reports more than the closing box.
struct ExportOutcome {
    bool complete = false;   // it reached "Export complete."
    QStringList notExported; // templates whose document was not copied
};

// The run of "Export Templates", given the texts of the two edit boxes of
// "Export Labels". It ends with one message box saying how it went.
ExportOutcome exportRun(Context &ctx, TemplateSelectorModel &selector, const QString &udfLabels,
                        const QString &calcLabels);

} // namespace ExportTemplates
