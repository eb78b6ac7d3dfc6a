#pragma once

#include "import/u_UDFTemplate.h"

#include <QList>
#include <QString>
#include <optional>

class Context;
class TemplateBackup;

namespace u_DocImport {

// What the installation did with one staged template.
struct TemplateOutcome {
    enum class Action {
        New,                    // no installed template had its name
        ReplaceSameNameAndType, // replaced the templates of its name and matter type
        ReplaceSameName,        // replaced the templates of its name in every matter type
        Kept,                   // the installed templates stay: the answer was No
        Refused,                // not installed; reason says why
    };
    Action action = Action::New;
    QString name;
    QString matterType;
    QList<int> existingIds;       // the installed templates it replaced, or that were kept
    bool withoutDocument = false; // installed, but the package had no document for it
    QString reason;
};

// What an installation did, template by template, and what it could not do
// in full; the install run tells the user.
struct InstallOutcome {
    int missingDocuments = 0;         // installed, but the package had no document
    int refusedTemplates = 0;         // not installed: its document was refused
    int unstagedTemplates = 0;        // not installed: their line could not be staged
    int unsavedTemplates = 0;         // not replaced: the backup could not take them
    int unrecordedTemplates = 0;      // not installed: the undo record could not take them
    int unfinishedTemplates = 0;      // installed; a rename or delete waits for the next start
    QString backupFolder;             // native; empty when nothing was replaced
    QList<TemplateOutcome> templates; // in the order handled
    QList<u_UDFTemplate::LabelDecision> udfTemplates;
    QList<u_UDFTemplate::LabelDecision> calcTemplates;
};

// Installs the staged templates into the practice database and its
// document store.
InstallOutcome InstallStagedTemplates(Context &ctx, TemplateBackup *runBackup = nullptr);

// The install chain: matter type, markers, UDF and calculation templates,
// template list, merge fields, installation, type alignment. What it replaces
// is saved in a backup first unless ctx.records.backups is off; the run is
// recorded in the audit log.
InstallOutcome ImportBatchProcessDocs(Context &ctx, bool overwrite);

// The install screen's click: takes the matter type from Data\MattType.txt
// and runs the chain with overwrite set. A blank matter type runs nothing
// (no outcome); a missing or unreadable file raises FileError.
std::optional<InstallOutcome> installPackage(Context &ctx);

} // namespace u_DocImport
