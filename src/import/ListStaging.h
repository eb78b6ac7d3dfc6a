#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Context;
struct PackageFileDef;
struct TableDef;

// How one package file is staged.
struct ListStaging {
    const TableDef &table;
    const PackageFileDef &file;
    // Shown for a line whose statement fails; the file goes on.
    QString failureText;
    // One transaction for the whole file, except where the user is asked
    // about lines: an open transaction would hold its locks while a question
    // waits for an answer.
    bool oneTransaction = true;
    // Lets the window handle its messages after each line, failed or not.
    bool eventsAfterEachLine = false;
};

// Stages a file of the package: empties the staging table, aborts silently
// when the file is missing, then hands each line (after the header when the
// file has one), split into its columns, to stageLine, and a line that failed
// to lineFailed.
void stageListFile(Context &ctx, const ListStaging &staging, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void(const QStringList &)> &lineFailed = {});

// One line's row: its values written as SQL literals, in the order of the
// columns, and what follows once the row is staged (its results line).
struct StagedRow {
    QStringList literals;
    std::function<void()> staged;
};

// As stageListFile, for files whose lines only insert their row: the rows go
// in multi-row inserts of up to a thousand rows each. A block the database
// refuses is run again line by line, so each failing line is reported as on
// its own and the others are kept; results come line by line, in file order.
// rowOf may raise ConversionError for a line it cannot write.
void stageListInBlocks(Context &ctx, const ListStaging &staging, const QString &columns,
                       const std::function<StagedRow(const QStringList &)> &rowOf,
                       const std::function<void(const QStringList &)> &lineFailed = {});
