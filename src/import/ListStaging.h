#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Context;

// Stages a file of the package: empties the staging table, aborts silently
// when the file is missing, then hands each line (after the header when the
// file has one), split into its columns, to stageLine. A line whose statement fails shows failureText and
// the file goes on. afterLine runs after every line, failed or not.
void StageListFile(Context &ctx, const QString &stagingTable, const QString &fileName, bool hasHeader, int columns,
                   const QString &failureText, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void()> &afterLine = {});
