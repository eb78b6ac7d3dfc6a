#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Context;

// Stages a list file of the package: empties the staging table, aborts
// silently when the file is missing, then hands each line, split into its
// columns, to stageLine. A line whose statement fails shows failureText and
// the file goes on. afterLine runs after every line, failed or not.
void StageListFile(Context &ctx, const QString &stagingTable, const QString &fileName, int columns,
                   const QString &failureText, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void()> &afterLine = {});
