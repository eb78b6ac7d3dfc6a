#pragma once

#include <QString>

class Context;

namespace u_DocImport {

// What an installation could not do in full; the install run tells the user.
struct InstallOutcome {
    int missingDocuments = 0; // installed, but the package had no document
    int refusedTemplates = 0; // not installed: the document lay outside the package
    int unsavedTemplates = 0; // not replaced: the backup could not take them
    QString backupFolder;     // native; empty when nothing was replaced
};

// Installs the staged templates into the practice database and its
// document store.
InstallOutcome InstallStagedTemplates(Context &ctx);

// The install chain: matter type, markers, UDF and calculation templates,
// template list, merge fields, installation, type alignment. What it replaces
// is saved in a backup first unless ctx.records.backups is off; the run is
// recorded in the audit log.
InstallOutcome ImportBatchProcessDocs(Context &ctx, bool overwrite);

// The install screen's click: takes the matter type from Data\MattType.txt
// and runs the chain with overwrite set. A blank matter type runs nothing;
// a missing or unreadable file raises FileError.
InstallOutcome InstallPackage(Context &ctx);

} // namespace u_DocImport
