#pragma once

#include <QString>

// The least work each job needs, measured on the same data: prepared
// statements in one transaction through the SQLite C API, and the same
// document bytes copied with plain file reads and writes. Seconds.
namespace bench {

// Inserts the n templates and their merge fields (and, when replacing, first
// deletes the n installed ones with their merge fields) and copies the documents.
double installFloor(const QString &databaseFile, const QString &programFolder, const QString &targetFolder, int n,
                    bool replacing);
// Reads the n templates and their merge fields, writes the two list files
// and copies the documents.
double exportFloor(const QString &databaseFile, const QString &sourceFolder, const QString &targetFolder, int n);
// Updates the n stored paths and copies the documents.
double convertFloor(const QString &databaseFile, const QString &sourceFolder, const QString &targetFolder, int n);

} // namespace bench
