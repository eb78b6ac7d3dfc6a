/*
 * Takes one recorded install run back, or plans that without changing the database or the store.
 * The same walk does both: it compares what the database and the document store hold now with what
 * the record says the install left, takes an item back where they agree, and reports it as left
 * where they do not. A plan carries its progress in memory, so that later items are judged as if
 * earlier ones were gone; a real undo commits template by template and journals the document
 * changes around each commit. The record is marked as undone last.
 */
#include "import/UndoRun.h"

#include "import/TemplateBackup.h"
#include "import/UndoStatements.h"
#include "site/Errors.h"
#include "site/db/Transaction.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/records/AuditLog.h"
#include "site/records/RunJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace Undo {
namespace {

using namespace UndoStatements;

// A table of names the install adds to, and what uses its names.
struct NameTable {
    QString table;
    QString column;
    QString usersTable;
    // The column of usersTable that holds a template's id, so that a user can be looked up among
    // the templates a plan has removed.
    QString usersIdColumn;
    QString usersColumn;
};

// Matches both names exactly, with case; null for a pair the install does not add to. Callers
// build their SQL from the entry found, not from the strings in the record.
const NameTable *nameTable(const QString &table, const QString &column)
{
    static const QList<NameTable> tables{
        {QStringLiteral("dcTypes"), QStringLiteral("TYPE"), QStringLiteral("dcTemplates"), QStringLiteral("IDSEQ"),
         QStringLiteral("TYPE")},
        {QStringLiteral("tpType"), QStringLiteral("TP_TYPE"), QStringLiteral("dcTemplateMergeFields"),
         QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("TP_TYPE")},
        {QStringLiteral("MatterTypes"), QStringLiteral("Matt_Type"), QStringLiteral("dcTemplates"),
         QStringLiteral("IDSEQ"), QStringLiteral("MATT_TYPE")}};
    for (const NameTable &known : tables) {
        if (known.table == table && known.column == column)
            return &known;
    }
    return nullptr;
}

// The record is a file like any other: only the tables the install writes
// are touched, whatever it names.
bool isLabelTable(const QString &table, const QString &keyColumn)
{
    const auto is = [](const QString &name, const char *known) {
        return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    };
    return (is(table, "MatterUDFTemplate") && is(keyColumn, "UDF_Name")) ||
           (is(table, "FileCalcLabel") && is(keyColumn, "TYPE"));
}

int idOf(const TableRow &row)
{
    return valueOf(row, QStringLiteral("IDSEQ")).toInt();
}

// rowHolds() looks only at the columns of b, so the sizes must agree too: a row of three columns
// is not the same as one holding two of them.
bool sameRow(const TableRow &a, const TableRow &b)
{
    return a.size() == b.size() && rowHolds(a, b);
}

AuditRow auditRow(const UndoRow &row)
{
    AuditRow audit;
    audit.table = row.table;
    audit.name = row.name;
    audit.matterType = row.matterType;
    audit.action = actionText(row.action);
    audit.oldIds = row.oldIds;
    audit.newId = row.newId;
    audit.reason = row.reason;
    return audit;
}

// Both modes share the checks and reports; m_apply decides whether a step is carried out or only
// entered in m_removed, m_restored and m_documents. Those three stay empty in a real run, where
// the database and the store themselves show the progress.
class Walk {
public:
    // Refuses before anything is changed: a run already marked as undone, or one made on another
    // database, raises Error.
    Walk(Context &ctx, const QString &folder, bool apply)
        : m_ctx(ctx),
          m_record(readUndoRecord(ctx, folder)),
          m_apply(apply),
          m_store(nativePath(ctx.site.DocPath))
    {
        m_outcome.folder = m_record.folder;
        m_outcome.run = QFileInfo(QDir::fromNativeSeparators(m_record.folder)).fileName();
        if (m_record.undone)
            throw Error(QStringLiteral("The install %1 was undone on %2 by run %3.")
                            .arg(m_outcome.run, m_record.undone->at.toString(Qt::ISODate), m_record.undone->by));
        if (m_record.database.compare(ctx.CurrentDatabase, Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("The install %1 was made on %2, not on %3.")
                            .arg(m_outcome.run, m_record.database, ctx.CurrentDatabase));
        for (const RecordedAlignment &alignment : m_record.alignments)
            m_alignments.insert(alignment.id, alignment);
    }

    // The order matters. Alignments go back first, because template rows are compared with their
    // earlier TYPE; names come after the templates, because a name goes only when no template uses
    // it; created folders come last, because they must be empty by then. An exception skips the
    // journal's end().
    UndoOutcome run()
    {
        // Opened only for a real undo. m_journal points into this local, so it is valid only while
        // run() is executing.
        std::optional<RunJournal> journal;
        if (m_apply) {
            journal.emplace(m_ctx, m_ctx.CurrentDatabase);
            m_journal = &*journal;
            restoreAlignments();
        }
        // Backwards, so that a template the run replaced twice comes back as
        // it was before the first.
        for (auto t = m_record.templates.crbegin(); t != m_record.templates.crend(); ++t)
            takeBack(decodeStep(*t));
        for (auto label = m_record.labels.crbegin(); label != m_record.labels.crend(); ++label)
            takeBack(*label);
        for (auto addition = m_record.additions.crbegin(); addition != m_record.additions.crend(); ++addition)
            takeBack(*addition);
        if (m_apply) {
            restoreMarkers();
            removeCreatedFolders();
        }
        if (journal)
            journal->end();
        return m_outcome;
    }

private:
    // A name Kept because templates use it does not raise the count of those left. A plan returns
    // its rows in the outcome but writes none to the audit log.
    void report(UndoRow row)
    {
        if (row.action == UndoRow::Action::Left)
            ++m_outcome.left;
        if (m_apply)
            recordRow(m_ctx, auditRow(row));
        m_outcome.rows << row;
    }

    QString storePath(const QString &docPath) const { return nativePath(m_ctx.site.DocPath + docPath); }

    // The rows of the templates as the database holds them, or as it would
    // after what a plan has taken back so far, with the TYPE the alignment
    // gave them taken back; one round trip for all of them.
    QHash<int, std::optional<TableRow>> templateRows(const QList<int> &ids)
    {
        // Each id asked for gets an entry, nullopt when its row is not there. Ids a plan has
        // already moved are answered from memory; the others go into one query.
        QHash<int, std::optional<TableRow>> rows;
        QList<int> asked;
        for (const int id : ids) {
            if (m_restored.contains(id))
                rows.insert(id, aligned(id, m_restored.value(id)));
            else if (m_removed.contains(id))
                rows.insert(id, std::nullopt);
            else
                asked << id;
        }
        if (asked.isEmpty())
            return rows;
        for (const int id : asked)
            rows.insert(id, std::nullopt);
        // The queries of this class share sqlReserve, so the rows are read out and the query
        // closed before another is opened.
        openSQL(m_ctx.sqlReserve, templatesWithIds(asked));
        for (int r = 0; !m_ctx.sqlReserve.Eof(); m_ctx.sqlReserve.Next(), ++r) {
            const TableRow row = m_ctx.sqlReserve.rowValues(r);
            rows.insert(idOf(row), aligned(idOf(row), row));
        }
        m_ctx.sqlReserve.Close();
        return rows;
    }

    // Changes TYPE only where it still holds what the alignment wrote. With before "letter" and
    // after "Letter", a row holding "Letter" is compared as "letter", while one set to "Memo"
    // since then keeps "Memo".
    std::optional<TableRow> aligned(int id, std::optional<TableRow> row) const
    {
        if (row && m_alignments.contains(id)) {
            const RecordedAlignment alignment = m_alignments.value(id);
            for (auto it = row->begin(); it != row->end(); ++it) {
                if (it.key().compare(QLatin1String("TYPE"), Qt::CaseInsensitive) == 0 &&
                    sameValue(it.value(), alignment.after))
                    it.value() = alignment.before;
            }
        }
        return row;
    }

    // The SHA-256 of the file at a path, or empty when there is none.
    QString documentHashAt(const QString &path)
    {
        // Cleaned so that two spellings of one path share an entry. A plan's entry outranks the
        // disk: a document it would delete reads as empty, the same answer as for a file that is
        // not there.
        const QString key = QDir::cleanPath(path);
        if (m_documents.contains(key))
            return m_documents.value(key);
        if (!m_ctx.fs.fileExists(path))
            return {};
        return documentHash(m_ctx.fs.readWithin(m_store, path));
    }

    QString copyPath(const ReplacedTemplate &old) const
    {
        return m_record.folder + QDir::separator() + QDir::toNativeSeparators(old.document);
    }

    // Why the documents keep a template from being taken back; empty when
    // nothing does.
    QString documentsReason(const RecordedTemplate &t)
    {
        const QString installed = storePath(valueOf(*t.installed, QStringLiteral("DOC_PATH")).toString());
        if (!t.documentHash.isEmpty()) {
            if (!m_ctx.fs.isWithin(m_store, installed))
                return QStringLiteral("its document lies outside the document store");
            const QString hash = documentHashAt(installed);
            if (hash.isEmpty())
                return QStringLiteral("its document \"%1\" is missing").arg(installed);
            if (hash != t.documentHash)
                return QStringLiteral("its document changed since the install");
        }
        for (const ReplacedTemplate &old : t.replaced) {
            if (old.document.isEmpty())
                continue;
            const QString copy = copyPath(old);
            // Without its copy the old document could not come back, so the template is held back
            // before its rows are touched.
            if (!m_ctx.fs.isRegularFileWithin(m_record.folder, copy))
                return QStringLiteral("the backup copy \"%1\" of template %2 is missing").arg(copy).arg(idOf(old.row));
            const QString target = storePath(valueOf(old.row, QStringLiteral("DOC_PATH")).toString());
            if (!m_ctx.fs.isWithin(m_store, target))
                return QStringLiteral("the document of template %1 would lie outside the document store")
                    .arg(idOf(old.row));
            const QString there = documentHashAt(target);
            // A file already standing there is accepted when its bytes are those of the copy;
            // apply() then keeps it and writes none.
            if (!there.isEmpty() && there != documentHash(m_ctx.fs.readWithin(m_record.folder, copy)))
                return QStringLiteral("another file stands at \"%1\", the place of the document of template %2")
                    .arg(target)
                    .arg(idOf(old.row));
        }
        return {};
    }

    // Say the run put 20 in place of 10. The step goes ahead while 20 is as recorded, 10 is absent
    // and the documents allow it. With 20 gone and 10 there as it was, nothing is left to do; with
    // both gone, the template is reported as left.
    void takeBack(const RecordedTemplate &t)
    {
        if (!t.installed)
            return; // it never got as far as its commit
        UndoRow row;
        row.action = t.replaced.isEmpty() ? UndoRow::Action::Removed : UndoRow::Action::PutBack;
        row.name = t.name;
        row.matterType = t.matterType;
        row.newId = idOf(*t.installed);
        bool before = true; // every replaced template is there as it was
        bool anyThere = false;
        for (const ReplacedTemplate &old : t.replaced)
            row.oldIds << idOf(old.row);
        const QHash<int, std::optional<TableRow>> rows = templateRows(row.oldIds + QList<int>{*row.newId});
        for (const ReplacedTemplate &old : t.replaced) {
            const std::optional<TableRow> &now = rows.value(idOf(old.row));
            anyThere = anyThere || now.has_value();
            before = before && now && sameRow(*now, old.row);
        }
        const std::optional<TableRow> current = rows.value(*row.newId);
        if (!current) {
            // A step on the record's undone list is reported again, so that a resumed undo still
            // shows it; otherwise it passes in silence.
            if (before) {
                // Taken back by an undo that was stopped, or never committed.
                if (m_record.undoneSteps.contains(t.step))
                    report(row);
                return;
            }
            row.reason = QStringLiteral("it is no longer in the database");
        } else if (!sameRow(*current, *t.installed)) {
            row.reason = QStringLiteral("its row changed since the install");
        } else if (anyThere) {
            row.reason = QStringLiteral("a template it replaced is in the database again");
        } else {
            row.reason = documentsReason(t);
        }
        // A reason holds back this template alone; the walk goes on with the next.
        if (!row.reason.isEmpty()) {
            row.action = UndoRow::Action::Left;
            report(row);
            return;
        }
        if (m_apply)
            apply(t);
        else
            foresee(t);
        report(row);
    }

    // Moves ids between the two sets as apply() would move rows. If 20 replaced 10 and 30 then
    // replaced 20, taking back 30 leaves 30 removed and 20 restored; taking back 20 then finds its
    // row in m_restored and leaves 20 and 30 removed and 10 restored.
    void foresee(const RecordedTemplate &t)
    {
        m_removed.insert(idOf(*t.installed));
        m_restored.remove(idOf(*t.installed));
        if (!t.documentHash.isEmpty())
            m_documents.insert(QDir::cleanPath(storePath(valueOf(*t.installed, QStringLiteral("DOC_PATH")).toString())),
                               QString());
        for (const ReplacedTemplate &old : t.replaced) {
            m_restored.insert(idOf(old.row), old.row);
            m_removed.remove(idOf(old.row));
            if (!old.document.isEmpty())
                m_documents.insert(QDir::cleanPath(storePath(valueOf(old.row, QStringLiteral("DOC_PATH")).toString())),
                                   documentHash(m_ctx.fs.readWithin(m_record.folder, copyPath(old))));
        }
    }

    // Rows of the same columns go in together, as many in one statement as
    // the server takes values in one.
    void insert(const QString &table, const QList<TableRow> &rows)
    {
        // The tighter limit decides: rows of 40 columns go 2000 / 40 = 50 to a statement, rows of
        // one column stop at 1000, and rows of more than 2000 columns still go one by one.
        constexpr int kMaxValues = 2000;
        constexpr int kMaxRows = 1000;
        for (qsizetype first = 0; first < rows.size();) {
            const QStringList columns = rows.at(first).keys();
            const int perStatement = std::clamp(kMaxValues / std::max<int>(1, int(columns.size())), 1, kMaxRows);
            qsizetype end = first + 1;
            // The map keeps its keys sorted, so equal lists mean the same columns in the same
            // order. Only neighbours are grouped; a row with other columns starts a new statement.
            while (end < rows.size() && end - first < perStatement && rows.at(end).keys() == columns)
                ++end;
            QVariantMap values;
            // The numbers run on across rows: with three columns the first row takes :v0 to :v2,
            // the second :v3 to :v5.
            for (qsizetype r = first; r < end; ++r) {
                for (auto it = rows.at(r).cbegin(); it != rows.at(r).cend(); ++it) {
                    // A NULL of a type every driver can bind.
                    values.insert(QStringLiteral(":v%1").arg(values.size()),
                                  it.value().isNull() ? QVariant(QMetaType::fromType<QString>()) : it.value());
                }
            }
            Query statement(m_ctx.conDestination);
            statement.setSQL(insertRows(m_ctx.dialect(), table, columns, int(end - first)));
            statement.execBound(values);
            first = end;
        }
    }

    // One transaction, as the install's: the replaced documents come back
    // under temporary names before it and take their names after it; the
    // install's document goes after it. The journal holds both, so that a
    // kill at any moment is finished at the next start.
    void apply(const RecordedTemplate &t)
    {
        const int newId = idOf(*t.installed);
        const QString newPath = valueOf(*t.installed, QStringLiteral("DOC_PATH")).toString();
        JournalEntry removal{newId, newPath, {}, {}, {}, {}, true};
        if (!t.documentHash.isEmpty()) {
            removal.deletes << newPath;
            removal.backupCopies << QString();
        }
        QList<JournalEntry> restores;
        try {
            for (const ReplacedTemplate &old : t.replaced) {
                const QString docPath = valueOf(old.row, QStringLiteral("DOC_PATH")).toString();
                const QString target = storePath(docPath);
                // documentsReason() has already compared a file at the target with the copy, so it
                // stays and needs no journal entry.
                if (old.document.isEmpty() || m_ctx.fs.fileExists(target))
                    continue;
                // The copies are written before the transaction opens, so a full disk or an
                // unreadable copy stops the step before a row is touched.
                const QByteArray bytes = m_ctx.fs.readWithin(m_record.folder, copyPath(old));
                m_ctx.fs.forceDirectories(QFileInfo(target).path());
                m_journal->addFolder(QFileInfo(target).path());
                restores << JournalEntry{idOf(old.row), docPath, m_ctx.fs.writeTemporary(target, bytes), target, {}, {},
                                         false};
            }
            Transaction transaction(m_ctx.conDestination);
            // Rows that name the template go before the template itself, and the inserts below run
            // the other way, templates first, so that none of them stands without its template.
            // The old links are cleared too, or the recorded ones would be inserted beside them.
            QStringList deletes{deleteMergeFieldsOf(m_ctx.dialect(), newId),
                                deleteProfileLinksOf(m_ctx.dialect(), newId), deleteTemplate(m_ctx.dialect(), newId)};
            // The install left the links of the replaced templates in place.
            for (const ReplacedTemplate &old : t.replaced)
                deletes << deleteProfileLinksOf(m_ctx.dialect(), idOf(old.row));
            RunReserveSQL(m_ctx, deletes.join(QStringLiteral(";\n")));
            QList<TableRow> templates;
            QList<TableRow> links;
            QList<TableRow> mergeFields;
            for (const ReplacedTemplate &old : t.replaced) {
                templates << old.row;
                links << old.links;
                mergeFields << old.mergeFields;
            }
            insert(QStringLiteral("dcTemplates"), templates);
            insert(QStringLiteral("ProfTemplates"), links);
            insert(QStringLiteral("dcTemplateMergeFields"), mergeFields);
            // Entered before the commit: a kill right after it would otherwise leave committed
            // rows with nothing to tell the next start which files to move or delete.
            m_journal->pending(removal);
            for (const JournalEntry &entry : restores)
                m_journal->pending(entry);
            transaction.commit();
        } catch (const std::exception &) {
            // The temporaries are discarded and the exception goes on, which ends the whole undo;
            // steps finished before it stay taken back and are noted in the record.
            for (const JournalEntry &entry : restores)
                discard(entry.temporary);
            throw;
        }
        // Must stay outside the try block: after the commit the temporaries are the documents of
        // the restored templates, and the handler would delete them.
        finish(t, removal, restores);
    }

    // Swallows FileError so that a failed clean-up does not take the place of the exception that
    // led here.
    void discard(const QString &file)
    {
        try {
            m_ctx.fs.deleteFile(file);
        } catch (const FileError &) {
        }
    }

    // Committed: what cannot be done now, the next start finishes.
    void finish(const RecordedTemplate &t, const JournalEntry &removal, const QList<JournalEntry> &restores)
    {
        bool whole = true;
        // Each rename is closed in the journal on its own, so one that fails stays pending without
        // holding up the others.
        for (const JournalEntry &entry : restores) {
            try {
                m_ctx.fs.rename(entry.temporary, entry.target);
                m_journal->done(entry.id);
            } catch (const FileError &e) {
                ShowResult(m_ctx, QStringLiteral("Document not yet in place: template %1 is back, its document "
                                                 "waits in \"%2\" and is put in place at the next start (%3).")
                                      .arg(entry.id)
                                      .arg(entry.temporary, e.text()));
                whole = false;
            }
        }
        for (const QString &docPath : removal.deletes) {
            const QString path = storePath(docPath);
            try {
                if (m_ctx.fs.fileExists(path) && m_ctx.fs.isWithin(m_store, path))
                    m_ctx.fs.deleteFile(path);
            } catch (const FileError &e) {
                ShowResult(m_ctx, QStringLiteral("Installed document not yet deleted: %1 (%2); it is deleted at the "
                                                 "next start.")
                                      .arg(docPath, e.text()));
                whole = false;
            }
        }
        // One failed rename or delete keeps the removal pending, even when the removal's own file
        // is gone.
        if (whole)
            m_journal->done(removal.id);
        // Noted even when files are still waiting: the rows are committed, and the journal carries
        // the rest.
        recordStepUndone(m_ctx, m_record.folder, t.step);
    }

    void restoreAlignments()
    {
        if (m_record.alignments.isEmpty())
            return;
        Transaction transaction(m_ctx.conDestination);
        for (const RecordedAlignment &alignment : m_record.alignments) {
            openSQL(m_ctx.sqlReserve, templatesWithIds({alignment.id}));
            // A template that is gone, or whose TYPE is no longer what the alignment wrote, is
            // passed over without a report, so a later change is not overwritten.
            const bool aligned =
                !m_ctx.sqlReserve.Eof() &&
                sameValue(m_ctx.sqlReserve.FieldByName(QStringLiteral("TYPE")).value(), alignment.after);
            m_ctx.sqlReserve.Close();
            if (!aligned)
                continue;
            Query statement(m_ctx.conDestination);
            statement.setSQL(restoreTemplateType(alignment.id));
            statement.execBound({{QStringLiteral(":type"), alignment.before}});
        }
        transaction.commit();
    }

    // Those still empty: anything put there since stays, with its folder.
    void removeCreatedFolders()
    {
        // With the deepest first, a folder that held nothing but created folders can be empty when
        // its turn comes.
        for (const QString &folder : m_record.createdFolders) {
            if (m_ctx.fs.isWithin(m_store, folder) && m_ctx.fs.directoryExists(folder))
                m_ctx.fs.removeEmptyDir(folder);
        }
    }

    // Last, once the merge fields of the replaced templates are back.
    void restoreMarkers()
    {
        if (m_record.markers.isEmpty())
            return;
        Transaction transaction(m_ctx.conDestination);
        for (const TableRow &row : m_record.markers) {
            const BoundStatement restore = restoreMarker(row);
            Query statement(m_ctx.conDestination);
            statement.setSQL(restore.text);
            statement.execBound(restore.values);
        }
        transaction.commit();
    }

    // A label already as it was before the install is reported with nothing changed, one that
    // still holds what the install wrote is taken back, and one that is gone or altered is left.
    void takeBack(const RecordedLabel &label)
    {
        UndoRow row;
        row.action = label.old ? UndoRow::Action::PutBack : UndoRow::Action::Removed;
        row.table = label.table;
        row.name = label.name;
        if (!isLabelTable(label.table, label.keyColumn)) {
            row.action = UndoRow::Action::Left;
            row.reason = QStringLiteral("the record names a table the install does not write");
            report(row);
            return;
        }
        openSQL(m_ctx.sqlReserve, rowByKey(label.table, label.keyColumn, label.name));
        const std::optional<TableRow> current =
            m_ctx.sqlReserve.Eof() ? std::nullopt : std::optional<TableRow>(m_ctx.sqlReserve.rowValues(0));
        m_ctx.sqlReserve.Close();
        // Compares the whole row, and comes first: a row equal to the old one may also hold the
        // written columns, and would then be deleted and inserted again for nothing.
        const bool asBefore = label.old ? current && sameRow(*current, *label.old) : !current;
        if (asBefore) {
            report(row);
            return;
        }
        // Only the columns the install set are compared, so a change in another column does not
        // hold the label back.
        if (!current || !rowHolds(*current, label.written)) {
            row.action = UndoRow::Action::Left;
            row.reason = current ? QStringLiteral("it changed since the install")
                                 : QStringLiteral("it is no longer in the database");
            report(row);
            return;
        }
        if (m_apply) {
            // Delete and insert share a transaction, so a failed insert does not cost the label. A
            // label the install added is only deleted.
            Transaction transaction(m_ctx.conDestination);
            RunReserveSQL(m_ctx, deleteByKey(m_ctx.dialect(), label.table, label.keyColumn, label.name));
            if (label.old)
                insert(label.table, {*label.old});
            transaction.commit();
        }
        report(row);
    }

    void takeBack(const RecordedAddition &addition)
    {
        const NameTable *table = nameTable(addition.table, addition.column);
        UndoRow row;
        row.table = addition.table;
        row.name = addition.value.toString();
        if (!table) {
            row.action = UndoRow::Action::Left;
            row.reason = QStringLiteral("the record names a table the install does not write");
            report(row);
            return;
        }
        openSQL(m_ctx.sqlReserve, rowByKey(table->table, table->column, row.name));
        const bool there = !m_ctx.sqlReserve.Eof();
        m_ctx.sqlReserve.Close();
        // A name already gone gets no row in the outcome, unlike a label, which is reported even
        // when nothing is to be done.
        if (!there)
            return;
        if (usedStill(*table, row.name)) {
            row.action = UndoRow::Action::Kept;
            row.reason = QStringLiteral("templates use it");
            report(row);
            return;
        }
        if (m_apply)
            RunReserveSQL(m_ctx, deleteByKey(m_ctx.dialect(), table->table, table->column, row.name));
        report(row);
    }

    // In a real run the database gives the whole answer. A plan corrects it: if template 20 alone
    // uses a name and the plan has removed 20, that use no longer counts. For names used in
    // dcTemplates, the templates it would put back are asked as well.
    bool usedStill(const NameTable &table, const QString &name)
    {
        openSQL(m_ctx.sqlReserve, usersOf(table.usersTable, table.usersIdColumn, table.usersColumn, name));
        bool used = false;
        for (; !m_ctx.sqlReserve.Eof() && !used; m_ctx.sqlReserve.Next())
            used = !m_removed.contains(m_ctx.sqlReserve.fieldAt(0).asInteger());
        m_ctx.sqlReserve.Close();
        if (table.usersTable != QLatin1String("dcTemplates"))
            return used;
        for (auto restored = m_restored.cbegin(); restored != m_restored.cend() && !used; ++restored)
            used = valueOf(restored.value(), table.usersColumn).toString().compare(name, Qt::CaseInsensitive) == 0;
        return used;
    }

    Context &m_ctx;
    const RecordContents m_record;
    const bool m_apply;
    const QString m_store;
    QHash<int, RecordedAlignment> m_alignments;
    // Null in a plan; apply() and finish(), reached only in a real run, use it without a check.
    RunJournal *m_journal = nullptr;
    // What a plan has taken back so far, as the database and the store
    // would then show it.
    QSet<int> m_removed;
    // An id is here or in m_removed, never in both; foresee() takes it out of one as it enters it
    // in the other.
    QHash<int, TableRow> m_restored;
    QHash<QString, QString> m_documents; // clean path -> hash, empty once deleted
    UndoOutcome m_outcome;
};

// The runs of a database recorded in one Backups folder.
void addRuns(const Context &ctx, const QString &backups, const QString &database, QList<RecordedRun> &runs)
{
    for (const QString &file : ctx.fs.filesBelow(backups, UndoRecord::fileName())) {
        const QString folder = QFileInfo(file).path();
        // Only a folder directly in the Backups folder is a run: Backups/A/undo.jsonl counts,
        // Backups/A/B/undo.jsonl does not.
        if (QDir::cleanPath(QFileInfo(folder).path()) != QDir::cleanPath(QDir::fromNativeSeparators(backups)))
            continue;
        try {
            const RecordContents record = readUndoRecord(ctx, folder);
            if (record.database.compare(database, Qt::CaseInsensitive) != 0)
                continue;
            RecordedRun run{QFileInfo(folder).fileName(),
                            QDir::toNativeSeparators(folder),
                            record.database,
                            record.started,
                            0,
                            int(record.labels.size()),
                            record.undone};
            // Counts the templates that got as far as their commit, judged by whether the line is
            // there, without decoding it.
            for (const RecordedStep &t : record.templates)
                run.templates += t.installed.isEmpty() ? 0 : 1;
            runs << run;
        } catch (const FileError &) {
            // Not a record of ours.
        }
    }
}

} // namespace

// With no default case, a compiler can warn when an action is added without a text. The audit rows
// carry these words too.
QString actionText(UndoRow::Action action)
{
    switch (action) {
    case UndoRow::Action::Removed:
        return QStringLiteral("removed");
    case UndoRow::Action::PutBack:
        return QStringLiteral("put back");
    case UndoRow::Action::Kept:
        return QStringLiteral("kept");
    case UndoRow::Action::Left:
        return QStringLiteral("left");
    }
    return {};
}

QList<RecordedRun> recordedRuns(const Context &ctx, const QString &database)
{
    QList<RecordedRun> runs;
    for (const QString &backups : ctx.ownFolderPlaces(QStringLiteral("Backups"))) {
        if (ctx.fs.directoryExists(backups))
            addRuns(ctx, backups, database, runs);
    }
    // Newest first, which runFolder() relies on; runs with the same start go by name, descending.
    std::sort(runs.begin(), runs.end(), [](const RecordedRun &a, const RecordedRun &b) {
        return a.started != b.started ? a.started > b.started : a.name > b.name;
    });
    return runs;
}

QString runFolder(const Context &ctx, const QString &database, const QString &run)
{
    if (!run.isEmpty()) {
        // A separator makes it a path, resolved against the current directory when relative.
        // Whether a record is there shows only when it is read.
        if (run.contains(QLatin1Char('/')) || run.contains(QLatin1Char('\\')))
            return QDir::toNativeSeparators(QFileInfo(run).absoluteFilePath());
        const QStringList places = ctx.ownFolderPlaces(QStringLiteral("Backups"));
        for (const QString &backups : places) {
            const QString folder = backups + QDir::separator() + run;
            if (ctx.fs.directoryExists(folder))
                return folder;
        }
        // Found nowhere: the first place is given, and reading the record there raises the error.
        // The list must not be empty, as first() needs an element.
        return places.first() + QDir::separator() + run;
    }
    // The first one not undone is the newest. A run whose undo was stopped midway carries no mark,
    // so it is picked again.
    for (const RecordedRun &recorded : recordedRuns(ctx, database)) {
        if (!recorded.undone)
            return recorded.folder;
    }
    throw Error(QStringLiteral("No install on %1 is left to undo.").arg(database));
}

// Opens no journal and writes no audit rows. The plan holds for the state it read; undoInstall()
// walks anew and repeats the checks.
UndoOutcome planUndo(Context &ctx, const QString &folder)
{
    return Walk(ctx, folder, false).run();
}

// An exception in the walk skips the flush and the mark, so the run stays open and a later undo
// can go on from the steps already noted.
UndoOutcome undoInstall(Context &ctx, const QString &folder)
{
    UndoOutcome outcome;
    auditedRun(ctx, QStringLiteral("undo"), [&] {
        Walk walk(ctx, folder, true);
        outcome = walk.run();
        ctx.fs.flush();
        // The mark is set even when some items were left, and from then on the constructor of Walk
        // refuses the run.
        recordUndone(ctx, folder, ctx.records.now(), ctx.records.run ? ctx.records.run->id() : QString());
    });
    return outcome;
}

} // namespace Undo
