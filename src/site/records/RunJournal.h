#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class Context;

// A template whose commit spans the database and the disk: its new document
// waits under a temporary name until its row is committed, and the documents
// it replaced go once the row is in (or, for a removal, out).
struct JournalEntry {
    int id = 0;          // the IDSEQ the commit adds, or removes
    QString docPath;     // its DOC_PATH as stored
    QString temporary;   // native; where its document waits until the commit; empty without one
    QString target;      // native; the document's final name
    QStringList deletes; // stored paths of the replaced documents
    // Native, one per delete: the backup copy that must be on the disk before
    // the delete, or empty where the run made no backup.
    QStringList backupCopies;
    // The commit removes the row rather than adding it (an undo).
    bool removes = false;
};

// What a run is about to do that spans the database and the disk, on the disk
// before it does it, in <DocPath>/<database>/ where every workstation of the
// practice finds it. The next start on the database settles what a killed
// run left (settleJournal). A run that ends whole leaves no journal.
class RunJournal {
public:
    RunJournal(Context &ctx, const QString &database);
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // A folder where the run writes files under temporary names, swept for
    // those a killed run left.
    void addFolder(const QString &folder);
    // Before the commit.
    void pending(const JournalEntry &entry);
    void done(int id);
    // Removes the journal once every entry in it is done.
    void end();

    // The journal's file for a database of the context's site, native.
    static QString file(const Context &ctx, const QString &database);

private:
    void append(const QByteArray &line);

    Context &m_ctx;
    QString m_file;
    QSet<QString> m_folders;
    QSet<int> m_open;
    bool m_inherited; // entries a settlement could not decide are still in it
    bool m_folderMade = false;
};

// Settles what the last run left in the journal of the context's database:
// completes renames whose rows committed, removes temporaries whose rows did
// not, deletes replaced documents whose rows are gone and whose backup is on
// the disk. What it cannot decide it leaves, and says so. Reports on the
// results line and in the audit log; returns whether anything was left.
bool settleJournal(Context &ctx, const QString &database);
