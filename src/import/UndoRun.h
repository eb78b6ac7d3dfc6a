#pragma once

#include "import/UndoRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Context;

// Takes back what one install run changed, from the undo record in its
// backup folder, so that the practice database and the document store are
// as they were before it.
namespace Undo {

// One row of what the undo does, or would do.
struct UndoRow {
    enum class Action {
        Removed, // added by the install; goes
        PutBack, // replaced or overwritten by the install; comes back
        Kept,    // a name row the install added that something uses now
        Left,    // changed since the install, or cannot be taken back; reason says why
    };
    Action action = Action::Removed;
    QString table = QStringLiteral("dcTemplates");
    QString name;
    QString matterType;
    QList<int> oldIds;        // put back under these
    std::optional<int> newId; // the install's template that goes
    QString reason;
};

struct UndoOutcome {
    QString run;    // the backup folder's name
    QString folder; // native
    QList<UndoRow> rows;
    int left = 0;
};

// An install run on record, as history lists it.
struct RecordedRun {
    QString name;
    QString folder; // native
    QString database;
    QDateTime started;
    int templates = 0; // handled in their own transactions
    int labels = 0;    // UDF and calculation templates written
    std::optional<RecordContents::Undone> undone;
};

// The install runs recorded for a database, newest first.
QList<RecordedRun> recordedRuns(const Context &ctx, const QString &database);

// The backup folder of RUN: a folder name under Backups or a path; empty for
// the database's most recent install not yet undone. Raises Error when there
// is none.
QString runFolder(const Context &ctx, const QString &database, const QString &run);

// What undoing the run would do, writing nothing.
UndoOutcome planUndo(Context &ctx, const QString &folder);
// Undoes the run: one transaction per template, as the install; recorded in
// the audit log as a run of its own. A run already undone raises Error.
UndoOutcome undoInstall(Context &ctx, const QString &folder);

QString actionText(UndoRow::Action action);

} // namespace Undo
