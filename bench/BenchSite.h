#pragma once

#include <QString>

// The data the benchmark works on: a package of n templates (matter type
// BENCH), each with 10 merge fields and a document of about 30 KB.
namespace bench {

constexpr int kMergeFieldsPerTemplate = 10;
constexpr int kDocumentBytes = 30 * 1024;

QString matterType();
QString templateName(int key);

// Writes the package into programFolder/Data.
void writePackage(const QString &programFolder, int n);

} // namespace bench
