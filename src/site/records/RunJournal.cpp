/*
 * Keeps a journal of template commits that span the database and the disk, and settles what a
 * killed run left in it. During a run RunJournal appends one JSON line per folder, per pending
 * entry and per entry done, and removes the file at the end if nothing is open. At the next start
 * settleJournal reads the lines back, compares the entries still open with the dcTemplates rows,
 * finishes or undoes their file work and sweeps stray temporaries. Entries it cannot decide are
 * written back to the journal, so a later start tries them again.
 */
#include "site/records/RunJournal.h"

#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/records/AuditLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {

// The name FileSystem::writeTemporary gives a file while it is written.
const QString kTemporaryNames = QStringLiteral(".~tdx*.tmp");
// A journal larger than this is no journal of ours.
constexpr qint64 kMaxJournalBytes = 64 * 1024 * 1024;

// The keys must stay those entryFrom reads, since the journal is read back by a later start of the
// program.
QJsonObject entryObject(const JournalEntry &entry)
{
    return {{QStringLiteral("id"), entry.id},
            {QStringLiteral("docPath"), entry.docPath},
            {QStringLiteral("temporary"), entry.temporary},
            {QStringLiteral("target"), entry.target},
            {QStringLiteral("deletes"), QJsonArray::fromStringList(entry.deletes)},
            {QStringLiteral("backupCopies"), QJsonArray::fromStringList(entry.backupCopies)},
            {QStringLiteral("removes"), entry.removes}};
}

// A value that is no array gives an empty list, and an item that is no string becomes empty text
// but keeps its place, so deletes and backupCopies still match by index.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

JournalEntry entryFrom(const QJsonObject &object)
{
    JournalEntry entry;
    entry.id = object.value(QStringLiteral("id")).toInt();
    entry.docPath = object.value(QStringLiteral("docPath")).toString();
    entry.temporary = object.value(QStringLiteral("temporary")).toString();
    entry.target = object.value(QStringLiteral("target")).toString();
    entry.deletes = strings(object.value(QStringLiteral("deletes")));
    entry.backupCopies = strings(object.value(QStringLiteral("backupCopies")));
    entry.removes = object.value(QStringLiteral("removes")).toBool();
    // Keeps one backup copy per delete: three deletes with one copy gain two empty texts, which
    // deleteReplaced takes as no backup to check.
    while (entry.backupCopies.size() < entry.deletes.size())
        entry.backupCopies << QString();
    return entry;
}

// Compact JSON escapes line breaks inside strings, so the one added here is the only one and
// readJournal can split on it.
QByteArray lineOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// What a journal holds: its folders, and its entries not yet done.
struct JournalContents {
    QStringList folders;
    QMap<int, JournalEntry> open;
};

// A line cut off by a kill never reached the disk whole, so its commit never
// ran: it is passed over, like any line that is not one of ours.
JournalContents readJournal(const Context &ctx, const QString &file)
{
    JournalContents contents;
    for (const QByteArray &line : ctx.fs.readAll(file, kMaxJournalBytes).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("folder")))
            contents.folders << object.value(QStringLiteral("folder")).toString();
        else if (object.contains(QStringLiteral("pending"))) {
            // Keyed by id, so a later pending line for the same id replaces the earlier one. Lines
            // for pending 7, pending 8 and done 7 leave just 8 open.
            const JournalEntry entry = entryFrom(object.value(QStringLiteral("pending")).toObject());
            contents.open.insert(entry.id, entry);
        } else if (object.contains(QStringLiteral("done")))
            contents.open.remove(object.value(QStringLiteral("done")).toInt());
    }
    contents.folders.removeDuplicates();
    return contents;
}

// Compares the texts of the paths after cleaning; links are not followed.
bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), kPathCase) == 0;
}

// Carries one settlement through its steps: settle for every open entry, then sweep, then summary.
// The order matters because sweep spares the temporaries of the entries settle could not decide.
class Settlement {
public:
    explicit Settlement(Context &ctx) : m_ctx(ctx), m_store(nativePath(ctx.site.DocPath)) {}

    void settle(const JournalEntry &entry)
    {
        // Without its commit the entry is undone: its waiting document goes, and the documents it
        // was to replace are not touched.
        if (!committed(entry)) {
            if (!entry.temporary.isEmpty() && m_ctx.fs.fileExists(entry.temporary))
                removeTemporary(entry.temporary);
            return;
        }
        if (!placeDocument(entry)) {
            m_undecided << entry;
            return;
        }
        // Reached only with the new document in its place. A delete that fails keeps the whole
        // entry, which can be settled again: if the first of two documents went and the second did
        // not, the next start finds the first missing, passes it and retries the second.
        for (int i = 0; i < entry.deletes.size(); ++i) {
            if (!deleteReplaced(entry, entry.deletes.at(i), entry.backupCopies.value(i))) {
                m_undecided << entry;
                return;
            }
        }
    }

    // Temporaries the journal names no longer need; the others are a killed
    // run's half-written files.
    void sweep(const QStringList &folders)
    {
        // The temporary of an undecided entry may be the only copy of its document, so it must
        // outlive the sweep.
        QStringList kept;
        for (const JournalEntry &entry : m_undecided)
            kept << entry.temporary;
        for (const QString &folder : folders) {
            for (const QString &file : m_ctx.fs.filesBelow(folder, kTemporaryNames)) {
                if (!kept.contains(file, kPathCase))
                    removeTemporary(file);
            }
        }
    }

    const QList<JournalEntry> &undecided() const { return m_undecided; }

    QString summary(const QString &database) const
    {
        return QStringLiteral("Settled what the last run on %1 left: %2 document(s) put in place, %3 temporary "
                              "file(s) removed, %4 replaced document(s) deleted%5.")
            .arg(database)
            .arg(m_placed)
            .arg(m_removed)
            .arg(m_deleted)
            .arg(m_undecided.isEmpty() ? QString()
                                       : QStringLiteral(", %1 template(s) left as they are").arg(m_undecided.size()));
    }

private:
    // The row itself tells whether the commit went through. An added row must carry the entry's
    // DOC_PATH, so a row with the same id but another path counts as not committed; a removal is
    // committed once no row has the id.
    bool committed(const JournalEntry &entry)
    {
        openSQL(m_ctx.sqlReserve, QStringLiteral("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = %1").arg(entry.id));
        const bool found = !m_ctx.sqlReserve.Eof() &&
                           m_ctx.sqlReserve.FieldByName(QStringLiteral("DOC_PATH")).asString() == entry.docPath;
        const bool gone = m_ctx.sqlReserve.Eof();
        // The query is shared with namedByTemplate, so the results are taken first and it is
        // closed before anything else opens it.
        m_ctx.sqlReserve.Close();
        return entry.removes ? gone : found;
    }

    bool namedByTemplate(const QString &docPath)
    {
        openSQL(m_ctx.sqlReserve,
                QStringLiteral("SELECT COUNT(*) AS N FROM dcTemplates WHERE DOC_PATH = ") + QuotedStr(docPath));
        const bool named = m_ctx.sqlReserve.FieldByName(QStringLiteral("N")).asInteger() > 0;
        m_ctx.sqlReserve.Close();
        return named;
    }

    // Decides by which of the two files exists. Only the target: the rename was already done. Only
    // the temporary: it is renamed now. Both or neither: the entry is left, since nothing here
    // tells which copy is right or where the document went.
    bool placeDocument(const JournalEntry &entry)
    {
        if (entry.temporary.isEmpty())
            return true;
        const bool waiting = m_ctx.fs.fileExists(entry.temporary);
        const bool placed = m_ctx.fs.fileExists(entry.target);
        if (!waiting && placed)
            return true;
        if (waiting && !placed) {
            try {
                m_ctx.fs.rename(entry.temporary, entry.target);
            } catch (const FileError &e) {
                return leave(entry, e.text());
            }
            ++m_placed;
            record(entry, QStringLiteral("document put in place"), entry.target);
            return true;
        }
        return leave(
            entry, waiting
                       ? QStringLiteral("both its document \"%1\" and the waiting copy \"%2\" exist")
                             .arg(QDir::toNativeSeparators(entry.target), QDir::toNativeSeparators(entry.temporary))
                       : QStringLiteral("its document \"%1\" is missing").arg(QDir::toNativeSeparators(entry.target)));
    }

    // True means this document needs nothing more, whether it was deleted or must stay; false
    // leaves the entry undecided.
    bool deleteReplaced(const JournalEntry &entry, const QString &docPath, const QString &backupCopy)
    {
        const QString path = nativePath(m_ctx.site.DocPath + docPath);
        // The file is passed over when the new document took its path, when it is already gone,
        // when it lies outside the document store, or when a template row still names it.
        if (samePath(path, entry.target) || !m_ctx.fs.fileExists(path) || !m_ctx.fs.isWithin(m_store, path) ||
            namedByTemplate(docPath))
            return true;
        // The replaced document may be the last copy once its backup is missing, so it stays.
        if (!backupCopy.isEmpty() && !m_ctx.fs.fileExists(backupCopy))
            return leave(entry, QStringLiteral("the backup copy \"%1\" of the replaced document %2 is missing")
                                    .arg(QDir::toNativeSeparators(backupCopy), docPath));
        try {
            m_ctx.fs.deleteFile(path);
        } catch (const FileError &e) {
            return leave(entry, e.text());
        }
        ++m_deleted;
        record(entry, QStringLiteral("replaced document deleted"), docPath);
        return true;
    }

    // A failure is reported but does not make the entry undecided.
    void removeTemporary(const QString &file)
    {
        try {
            m_ctx.fs.deleteFile(file);
            ++m_removed;
        } catch (const FileError &e) {
            ShowResult(m_ctx, QStringLiteral("Left as it is: ") + e.text());
        }
    }

    // Always false, so that callers can report and return in one statement.
    bool leave(const JournalEntry &entry, const QString &reason)
    {
        ShowResult(m_ctx, QStringLiteral("Left as it is: template %1 (%2).").arg(entry.id).arg(reason));
        AuditRow row;
        row.action = QStringLiteral("left");
        row.newId = entry.id;
        row.newPath = entry.docPath;
        row.reason = reason;
        recordRow(m_ctx, row);
        return false;
    }

    void record(const JournalEntry &entry, const QString &action, const QString &path)
    {
        AuditRow row;
        row.action = action;
        row.newId = entry.id;
        row.newPath = path;
        recordRow(m_ctx, row);
    }

    Context &m_ctx;
    QString m_store;
    QList<JournalEntry> m_undecided;
    int m_placed = 0;
    int m_removed = 0;
    int m_deleted = 0;
};

} // namespace

// m_inherited is read before this run appends anything, so a file found here comes from an earlier
// run. It relies on m_file being declared, and so initialised, first.
RunJournal::RunJournal(Context &ctx, const QString &database)
    : m_ctx(ctx),
      m_file(file(ctx, database)),
      m_inherited(ctx.fs.fileExists(m_file))
{}

QString RunJournal::file(const Context &ctx, const QString &database)
{
    return nativePath(ctx.site.DocPath + QLatin1Char('\\') + database + QStringLiteral("\\.tandrix-importer.journal"));
}

void RunJournal::append(const QByteArray &line)
{
    // Once a run: it appends twice a template.
    if (!m_folderMade) {
        m_ctx.fs.forceDirectories(QFileInfo(m_file).path());
        m_folderMade = true;
    }
    m_ctx.fs.append(m_file, line);
}

// The folder is remembered only after its line is written, so if the append throws, the next call
// tries again.
void RunJournal::addFolder(const QString &folder)
{
    if (m_folders.contains(folder))
        return;
    append(lineOf({{QStringLiteral("folder"), folder}}));
    m_folders.insert(folder);
}

void RunJournal::pending(const JournalEntry &entry)
{
    // A kill leaves what was appended in the system's cache, where the next
    // start reads it. Forcing each entry onto the disk before its commit
    // would also survive a power cut, at three disk flushes a template (half
    // of an install's time); a power cut costs at most documents the package
    // still holds, since nothing is deleted before the run's one flush.
    append(lineOf({{QStringLiteral("pending"), entryObject(entry)}}));
    m_open.insert(entry.id);
}

// Call it only when the entry's file work is over. Settlement ignores an entry marked done, so a
// document still under its temporary name in a listed folder would be swept away.
void RunJournal::done(int id)
{
    append(lineOf({{QStringLiteral("done"), id}}));
    m_open.remove(id);
}

void RunJournal::end()
{
    // With an entry open or inherited the file stays, for settleJournal to work through at a later
    // start.
    if (m_open.isEmpty() && !m_inherited && m_ctx.fs.fileExists(m_file))
        m_ctx.fs.deleteFile(m_file);
    m_ctx.fs.flush();
}

bool settleJournal(Context &ctx, const QString &database)
{
    const QString file = RunJournal::file(ctx, database);
    if (!ctx.fs.fileExists(file))
        return false;
    bool left = false;
    // Settling runs inside an audited run because recordRow does nothing without one.
    auditedRun(ctx, QStringLiteral("recover"), [&] {
        const JournalContents contents = readJournal(ctx, file);
        Settlement settlement(ctx);
        for (const JournalEntry &entry : contents.open)
            settlement.settle(entry);
        settlement.sweep(contents.folders);
        // Everything else is on the disk before the journal that led to it goes.
        ctx.fs.flush();
        if (settlement.undecided().isEmpty()) {
            ctx.fs.deleteFile(file);
        } else {
            // The rewritten journal drops the settled entries but keeps every folder, so the next
            // settlement sweeps them again.
            QByteArray kept;
            for (const QString &folder : contents.folders)
                kept += lineOf({{QStringLiteral("folder"), folder}});
            for (const JournalEntry &entry : settlement.undecided())
                kept += lineOf({{QStringLiteral("pending"), entryObject(entry)}});
            ctx.fs.writeAll(file, kept);
            noteOutcome(ctx, QStringLiteral("incomplete"),
                        QStringLiteral("%1 template(s) left as they are").arg(settlement.undecided().size()));
        }
        ctx.fs.flush();
        ShowResult(ctx, settlement.summary(database));
        left = !settlement.undecided().isEmpty();
    });
    return left;
}
