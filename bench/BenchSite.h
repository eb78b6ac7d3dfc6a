#pragma once

#include <QString>

// The data the benchmark works on: a package of n templates (matter type
// BENCH), each with 10 merge fields and a document of about 30 KB.
namespace bench {

constexpr int kMergeFieldsPerTemplate = 10;
constexpr int kDocumentBytes = 30 * 1024;

QString MatterType();
QString TemplateName(int key);

// Writes the package into programFolder/Data.
void WritePackage(const QString &programFolder, int n);

} // namespace bench
