#pragma once

class Context;

namespace u_DocImport {

// Installs the staged templates into the practice database and its
// document store.
void InstallStagedTemplates(Context &ctx);

// The install chain: matter type, markers, UDF and calculation templates,
// template list, merge fields, installation, type alignment.
void ImportBatchProcessDocs(Context &ctx, bool overwrite);

} // namespace u_DocImport
