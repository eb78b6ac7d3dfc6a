#include "import/u_DocImport.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/DocImportStatements.h"
#include "import/TemplateBackup.h"
#include "import/UndoRecord.h"
#include "import/u_UDFTemplate.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "site/Errors.h"
#include "site/StopRequest.h"
#include "site/db/Transaction.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/records/AuditLog.h"
#include "site/records/RunJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <optional>
#include <vector>

namespace u_DocImport {
namespace {

using namespace DocImportStatements;

struct StagedTemplate {
    QString name;
    QString matterType;
    int docTemp = 0;
    QString extension;
    QString docPath; // the document's place in the package
    // False when no installed template can have its name: it is new, and
    // nothing is looked up for it.
    bool mayExist = true;
};

StagedTemplate stagedRow(const Query &query)
{
    return {query.FieldByName(QStringLiteral("NAME")).asString(),
            query.FieldByName(QStringLiteral("MATT_TYPE")).asString(),
            query.FieldByName(QStringLiteral("DOC_TEMP")).asInteger(),
            query.FieldByName(QStringLiteral("DOC_EXTENSION")).asString(),
            query.FieldByName(QStringLiteral("DOC_PATH")).asString()};
}

// Where a staged document comes from. A path that could reach beyond the
// package's Data folder is refused: a package must not make the installer
// copy files from elsewhere into the document store. A blank path installs
// the template without a document.
struct DocumentSource {
    enum Kind { File, None, Refused } kind = None;
    QString path;   // native, for File
    QString reason; // for Refused
};

DocumentSource packageDocument(const Context &ctx, const QString &docPath)
{
    if (isBlank(docPath))
        return {};
    const QString refused = QStringLiteral("its document path %1 is outside the package's Data folder").arg(docPath);
    QString product = docPath;
    product.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const bool drive = product.size() >= 2 && product.at(1) == QLatin1Char(':');
    if (product.startsWith(QLatin1String("\\\\")) || drive)
        return {DocumentSource::Refused, {}, refused};
    if (product.split(QLatin1Char('\\')).contains(QStringLiteral("..")))
        return {DocumentSource::Refused, {}, refused};
    const QString data = QDir::cleanPath(packageFolder(ctx)) + QLatin1Char('/');
    const QString location = packageLocation(ctx, product);
    const QString source = QDir::cleanPath(location);
    if (location.isEmpty() || !source.startsWith(data, kPathCase))
        return {DocumentSource::Refused, {}, refused};
    return {DocumentSource::File, QDir::toNativeSeparators(source), {}};
}

// Nothing when nothing is at the path. Anything there is read, so that a
// folder or a FIFO is refused rather than taken for a missing document; the
// look comes only after a failed read, as nearly every read succeeds.
std::optional<QByteArray> readDocument(const Context &ctx, const QString &path)
{
    try {
        return ctx.fs.readWithin(packageFolder(ctx), path);
    } catch (const FileError &) {
        if (ctx.fs.fileExists(path) || ctx.fs.directoryExists(path))
            throw;
        return std::nullopt;
    }
}

QString replacePrompt(const QString &found, const QString &name, const QString &allHint)
{
    return found + QStringLiteral("\rDocument: ") + name + QStringLiteral("\rDo you want to replace?\r") + allHint;
}

// "\DB1\2024\3\Templates\": where this month's templates go, below DocPath.
QString storedFolder(Context &ctx)
{
    openSQL(ctx.sqlTimeStamp, ctx.dialect().timeStamp());
    const QString year = ctx.sqlTimeStamp.FieldByName(QStringLiteral("YEAR")).asString();
    const QString month = ctx.sqlTimeStamp.FieldByName(QStringLiteral("MONTH")).asString();
    ctx.sqlTimeStamp.Close();
    return QStringLiteral("\\%1\\%2\\%3\\Templates\\").arg(ctx.CurrentDatabase, year, month);
}

AuditRow auditRow(const StagedTemplate &staged, const QString &action, const QList<InstalledTemplate> &old)
{
    AuditRow row;
    row.name = staged.name;
    row.matterType = staged.matterType;
    row.action = action;
    for (const InstalledTemplate &template_ : old) {
        row.oldIds << template_.id;
        row.oldPaths << template_.docPath;
    }
    return row;
}

class Installation {
public:
    Installation(Context &ctx, QString stored, bool hasNodeId, bool hasFamlawFlag, QSet<int> refusedKeys,
                 TemplateBackup *backup, RunJournal &journal)
        : m_ctx(ctx),
          m_stored(std::move(stored)),
          m_hasNodeId(hasNodeId),
          m_hasFamlawFlag(hasFamlawFlag),
          m_refusedKeys(std::move(refusedKeys)),
          m_backup(backup),
          m_journal(journal)
    {}

    void handle(const StagedTemplate &staged);
    // Deletes the replaced documents, once everything they depend on is on
    // the disk, and closes the journal.
    void finish();
    const InstallOutcome &outcome() const { return m_outcome; }

private:
    struct Plan {
        bool install = false;
        std::optional<TemplateScope> replace;
        QList<InstalledTemplate> found; // the installed templates of the same name
        TemplateOutcome::Action action = TemplateOutcome::Action::New;
    };

    void refuse(const StagedTemplate &staged, const QString &reason);
    Plan planFor(const StagedTemplate &staged);
    QList<InstalledTemplate> templatesNamed(const StagedTemplate &staged, QList<InstalledTemplate> &sameType);
    bool confirm(const QString &prompt, bool sameNameScope);
    bool save(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome, int &step);
    void notReplaced(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome, const QString &why);
    void unrecorded(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome, const QString &why);
    QList<ReplacedTemplate> replacedTemplates(const QList<InstalledTemplate> &found);
    std::optional<TableRow> completeTemplate(int newId, int docTemp, const QString &docPath, bool carryLinks);
    void install(const StagedTemplate &staged, const Plan &plan, const std::optional<QByteArray> &document,
                 TemplateOutcome &outcome);
    int insertTemplate(int docTemp, const std::optional<TemplateScope> &replace);
    void discard(const QString &file);
    void voidStep(int step);
    JournalEntry journalEntry(int newId, const QString &newPath, const QString &written, const QString &target,
                              const Plan &plan) const;
    void placeDocument(const StagedTemplate &staged, const JournalEntry &entry, AuditRow &row);
    bool deleteOldDocuments(const JournalEntry &entry);

    Context &m_ctx;
    const QString m_stored;
    const bool m_hasNodeId;
    const bool m_hasFamlawFlag;
    const QSet<int> m_refusedKeys;
    TemplateBackup *const m_backup;
    RunJournal &m_journal;
    QList<JournalEntry> m_committed; // in the journal, their deletes still to do
    QSet<int> m_unplaced;            // committed, the document still under its temporary name
    // The documents this run installed and that are still in place, native.
    QHash<int, QString> m_targets;
    QSet<QString> m_targetPaths;
    QSet<int> m_installedIds; // by this run
    bool m_replaceAllSameNameAndType = false;
    bool m_replaceAllSameName = false;
    InstallOutcome m_outcome;
};

void Installation::handle(const StagedTemplate &staged)
{
    // The insert copies every staged row of a key, so a refused row would
    // still arrive through its sibling: the whole key is refused.
    if (m_refusedKeys.contains(staged.docTemp)) {
        refuse(staged,
               QStringLiteral("it shares its package key %1 with a template that was refused").arg(staged.docTemp));
        return;
    }
    const DocumentSource source = packageDocument(m_ctx, staged.docPath);
    if (source.kind == DocumentSource::Refused) {
        refuse(staged, source.reason);
        return;
    }
    std::optional<QByteArray> document;
    if (source.kind == DocumentSource::File) {
        try {
            document = readDocument(m_ctx, source.path);
        } catch (const FileError &e) {
            refuse(staged, e.text());
            return;
        }
    }
    const Plan plan = planFor(staged);
    QList<int> existingIds;
    for (const InstalledTemplate &old : plan.found)
        existingIds << old.id;
    TemplateOutcome outcome{plan.action, staged.name, staged.matterType, existingIds, false, {}};
    if (plan.install) {
        try {
            install(staged, plan, document, outcome);
        } catch (const TransactionLostError &e) {
            throw TransactionLostError(
                QStringLiteral("%1 was not installed: the database ended the transaction of its install (%2), so "
                               "nothing of it was kept%3. The templates after it were not installed.")
                    .arg(staged.name, e.reason(),
                         plan.replace ? QStringLiteral(", and the templates it was to replace are unchanged")
                                      : QString()),
                e.reason());
        }
    } else {
        recordRow(m_ctx, auditRow(staged, QStringLiteral("kept"), plan.found));
    }
    m_outcome.templates.append(outcome);
}

void Installation::refuse(const StagedTemplate &staged, const QString &reason)
{
    ShowResult(m_ctx, QStringLiteral("Template not installed: %1 (%2).").arg(staged.name, reason));
    ++m_outcome.refusedTemplates;
    m_outcome.templates.append({TemplateOutcome::Action::Refused, staged.name, staged.matterType, {}, false, reason});
    AuditRow row = auditRow(staged, QStringLiteral("refused"), {});
    row.reason = reason;
    recordRow(m_ctx, row);
}

Installation::Plan Installation::planFor(const StagedTemplate &staged)
{
    using Action = TemplateOutcome::Action;
    if (!staged.mayExist)
        return {true, std::nullopt, {}, Action::New};
    QList<InstalledTemplate> found;
    const QList<InstalledTemplate> named = templatesNamed(staged, found);
    if (!found.isEmpty()) {
        if (m_replaceAllSameNameAndType ||
            confirm(replacePrompt(QStringLiteral("Template with same Name and Matter Type found."), staged.name,
                                  QStringLiteral("(Chose All if you want to replace all templates with same Name "
                                                 "and matter type)")),
                    false))
            return {true, TemplateScope{staged.name, staged.matterType}, found, Action::ReplaceSameNameAndType};
        return {false, std::nullopt, found, Action::Kept};
    }
    if (named.isEmpty())
        return {true, std::nullopt, {}, Action::New};
    if (m_replaceAllSameName ||
        confirm(replacePrompt(QStringLiteral("Template with same Name found."), staged.name,
                              QStringLiteral("(Chose All if you want to replace all templates with same Name)")),
                true))
        return {true, TemplateScope{staged.name, std::nullopt}, named, Action::ReplaceSameName};
    return {false, std::nullopt, named, Action::Kept};
}

// The installed templates of the staged name, and in sameType those of its
// matter type too, in one round trip. With the undo record kept, their merge
// fields and profile links come along, for the record to take should they be
// replaced.
QList<InstalledTemplate> Installation::templatesNamed(const StagedTemplate &staged, QList<InstalledTemplate> &sameType)
{
    Query &found = m_ctx.sqlReserve;
    openSQL(found, findTemplates(staged.name, staged.matterType, m_backup != nullptr));
    QList<InstalledTemplate> templates;
    QList<bool> ofType;
    for (int row = 0; !found.Eof(); found.Next(), ++row) {
        TableRow values = found.rowValues(row);
        values.remove(QStringLiteral("SAME_TYPE"));
        ofType << (found.FieldByName(QStringLiteral("SAME_TYPE")).asInteger() == 1);
        templates.append({found.FieldByName(QStringLiteral("IDSEQ")).asInteger(),
                          found.FieldByName(QStringLiteral("NAME")).asString(),
                          found.FieldByName(QStringLiteral("MATT_TYPE")).asString(),
                          found.FieldByName(QStringLiteral("DOC_PATH")).asString(),
                          values,
                          {},
                          {}});
    }
    if (found.resultCount() == 3) {
        const auto attach = [&](int result, const QString &idColumn, QList<TableRow> InstalledTemplate::*rows) {
            found.useResult(result);
            for (int row = 0; !found.Eof(); found.Next(), ++row) {
                const int id = found.FieldByName(idColumn).asInteger();
                for (InstalledTemplate &template_ : templates) {
                    if (template_.id == id)
                        (template_.*rows) << found.rowValues(row);
                }
            }
        };
        attach(1, QStringLiteral("dcTemplates_IDSEQ"), &InstalledTemplate::mergeFields);
        attach(2, QStringLiteral("IDSEQ"), &InstalledTemplate::links);
    }
    found.Close();
    for (int i = 0; i < templates.size(); ++i) {
        if (ofType.at(i))
            sameType << templates.at(i);
    }
    return templates;
}

// Yes and All replace; All is remembered, and in the same-name prompt it
// answers both kinds of conflict.
bool Installation::confirm(const QString &prompt, bool sameNameScope)
{
    const Ui::Answer answer = m_ctx.ui.askYesNoAll(prompt);
    if (answer == Ui::Answer::All) {
        m_replaceAllSameNameAndType = true;
        m_replaceAllSameName = m_replaceAllSameName || sameNameScope;
    }
    return answer == Ui::Answer::Yes || answer == Ui::Answer::All;
}

// The templates about to be replaced go into the backup, whole, before the
// transaction that deletes them. Those this run installed itself are not
// saved in the package: it keeps what was there before the run. The undo
// record takes them all, every column, with what points at them. A template
// that cannot be saved is not replaced.
bool Installation::save(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome, int &step)
{
    QList<InstalledTemplate> before;
    for (const InstalledTemplate &old : plan.found) {
        if (!m_installedIds.contains(old.id))
            before << old;
    }
    SaveGuard guard(m_backup);
    try {
        m_backup->saveTemplates(before, m_hasFamlawFlag);
        try {
            step = m_backup->record().replacing(staged.name, staged.matterType, replacedTemplates(plan.found));
        } catch (const Error &) {
            m_backup->countUnsaved();
            throw;
        }
        guard.keep();
        return true;
    } catch (const Error &e) {
        notReplaced(staged, plan, outcome, e.text());
        return false;
    }
}

void Installation::notReplaced(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome,
                               const QString &why)
{
    ShowResult(
        m_ctx,
        QStringLiteral("Template not replaced: %1 (it could not be saved to the backup: %2).").arg(staged.name, why));
    outcome.action = TemplateOutcome::Action::Refused;
    outcome.reason = QStringLiteral("it could not be saved to the backup: ") + why;
    AuditRow row = auditRow(staged, QStringLiteral("refused"), plan.found);
    row.reason = outcome.reason;
    recordRow(m_ctx, row);
}

// A template the undo record cannot take is not installed: the undo could
// not take it back.
void Installation::unrecorded(const StagedTemplate &staged, const Plan &plan, TemplateOutcome &outcome,
                              const QString &why)
{
    if (plan.replace) {
        m_backup->countUnsaved();
        notReplaced(staged, plan, outcome, why);
        return;
    }
    ShowResult(
        m_ctx,
        QStringLiteral("Template not installed: %1 (the undo record could not take it: %2).").arg(staged.name, why));
    ++m_outcome.unrecordedTemplates;
    outcome.action = TemplateOutcome::Action::Refused;
    outcome.reason = QStringLiteral("the undo record could not take it: ") + why;
    AuditRow row = auditRow(staged, QStringLiteral("refused"), {});
    row.reason = outcome.reason;
    recordRow(m_ctx, row);
}

// Each replaced template with its merge fields, its profile links and its
// document, as the undo puts them back.
QList<ReplacedTemplate> Installation::replacedTemplates(const QList<InstalledTemplate> &found)
{
    QList<ReplacedTemplate> replaced;
    for (const InstalledTemplate &old : found) {
        QString document;
        if (m_installedIds.contains(old.id)) {
            // Installed by this run, so not in the package: the record keeps its own copy.
            const QString path = m_targets.value(old.id);
            if (!path.isEmpty() && m_ctx.fs.fileExists(path))
                document = m_backup->record().keepDocument(
                    old.id, old.row.value(QStringLiteral("DOC_EXTENSION")).toString(), m_ctx.fs.readAll(path));
        } else if (!m_backup->savedDocument(old.id).isEmpty()) {
            document = m_backup->inFolder(m_backup->savedDocument(old.id));
        }
        replaced << ReplacedTemplate{old.row, old.mergeFields, old.links, document};
    }
    return replaced;
}

// One transaction per template, so a failure leaves the replaced template
// whole. The new document is written under a name of its own before the
// commit and takes its final name only after it: a template that does not
// commit never touches a file it did not create, not even one whose IDSEQ
// the engine hands out again. The journal holds both names, and the
// documents to delete, before the commit, so that a kill at any moment after
// it is finished at the next start. The replaced documents go at the end of
// the run, after one flush of their backup copies.
void Installation::install(const StagedTemplate &staged, const Plan &plan, const std::optional<QByteArray> &document,
                           TemplateOutcome &outcome)
{
    const bool saving = plan.replace && m_backup;
    // What is saved for a replacement that does not happen comes out again.
    SaveGuard guard(saving ? m_backup : nullptr);
    int step = 0;
    if (saving) {
        if (!save(staged, plan, outcome, step))
            return;
        if (!m_backup->folder().isEmpty())
            m_journal.addFolder(m_backup->folder());
    }
    QString written;
    JournalEntry entry;
    try {
        Transaction transaction(m_ctx.conDestination);
        const int newId = insertTemplate(staged.docTemp, plan.replace);
        const QString fileName = QString::number(newId) + QLatin1Char('.') + CleanFileName(staged.extension);
        const QString newPath = m_stored + fileName;
        const std::optional<TableRow> row = completeTemplate(newId, staged.docTemp, newPath, plan.replace.has_value());
        const QString target = nativePath(m_ctx.site.DocPath + m_stored + fileName);
        if (document) {
            written = m_ctx.fs.writeTemporary(target, *document);
        } else {
            ShowResult(m_ctx, QStringLiteral("Document not found: %1 (template %2 installed without its document).")
                                  .arg(isBlank(staged.docPath) ? QStringLiteral("no document path") : staged.docPath,
                                       staged.name));
            ++m_outcome.missingDocuments;
        }
        if (row)
            step = m_backup->record().installed(step, staged.name, staged.matterType, *row, document);
        entry = journalEntry(newId, newPath, written, target, plan);
        if (!entry.temporary.isEmpty() || !entry.deletes.isEmpty())
            m_journal.pending(entry);
        transaction.commit();
    } catch (const std::exception &e) {
        // A kill ends here without this clean-up; the journal's settlement does it then.
        if (!written.isEmpty())
            discard(written);
        if (step > 0)
            voidStep(step);
        if (const auto *record = dynamic_cast<const RecordError *>(&e)) {
            unrecorded(staged, plan, outcome, record->text());
            return;
        }
        throw;
    }
    guard.keep();
    m_installedIds.insert(entry.id);
    for (const InstalledTemplate &old : plan.found)
        m_targetPaths.remove(m_targets.take(old.id));
    m_targets.insert(entry.id, QDir::cleanPath(entry.target));
    m_targetPaths.insert(QDir::cleanPath(entry.target));
    outcome.withoutDocument = !document;
    AuditRow row = auditRow(staged,
                            !document      ? QStringLiteral("document missing")
                            : plan.replace ? QStringLiteral("replaced")
                                           : QStringLiteral("inserted"),
                            plan.replace ? plan.found : QList<InstalledTemplate>());
    row.newId = entry.id;
    row.newPath = entry.docPath;
    if (saving)
        row.backupFolder = m_backup->folder();
    if (!document)
        row.reason = isBlank(staged.docPath) ? QStringLiteral("no document path") : staged.docPath;
    placeDocument(staged, entry, row);
    recordRow(m_ctx, row);
    if (!entry.temporary.isEmpty() || !entry.deletes.isEmpty())
        m_committed << entry;
}

// Gives the new template its path, merge fields and links; when the undo
// record is kept, returns the row as the commit will leave it, so that the
// undo can tell whether anything changed it since.
std::optional<TableRow> Installation::completeTemplate(int newId, int docTemp, const QString &docPath, bool carryLinks)
{
    Query &query = m_ctx.sqlReserve;
    openSQL(query, DocImportStatements::completeTemplate(newId, docTemp, docPath, carryLinks, m_hasNodeId,
                                                         m_backup != nullptr));
    if (!m_backup)
        return std::nullopt;
    if (query.Eof())
        throw DataAccessError(QStringLiteral("The installed template %1 could not be read back.").arg(newId));
    const TableRow row = query.rowValues(0);
    query.Close();
    return row;
}

// The record of a step whose transaction did not commit says so; a kill
// that prevents it leaves the undo to find the step never committed.
void Installation::voidStep(int step)
{
    try {
        m_backup->record().voided(step);
    } catch (const Error &) {
    }
}

JournalEntry Installation::journalEntry(int newId, const QString &newPath, const QString &written,
                                        const QString &target, const Plan &plan) const
{
    JournalEntry entry{newId, newPath, written, target, {}, {}};
    for (const InstalledTemplate &old : plan.found) {
        if (isBlank(old.docPath))
            continue;
        entry.deletes << old.docPath;
        entry.backupCopies << (m_backup ? m_backup->savedDocument(old.id) : QString());
    }
    return entry;
}

// The template is committed: nothing stops it half-done now. A document
// that cannot take its name keeps waiting under the temporary one, in the
// journal, for the next start.
void Installation::placeDocument(const StagedTemplate &staged, const JournalEntry &entry, AuditRow &row)
{
    if (entry.temporary.isEmpty())
        return;
    // A replaced document of the same name goes only once its backup copy is on the disk.
    for (const QString &old : entry.deletes) {
        if (QDir::cleanPath(nativePath(m_ctx.site.DocPath + old)).compare(QDir::cleanPath(entry.target), kPathCase) ==
            0)
            m_ctx.fs.flush();
    }
    try {
        m_ctx.fs.rename(entry.temporary, entry.target);
    } catch (const FileError &e) {
        ShowResult(m_ctx, QStringLiteral("Document not yet in place: template %1 is installed, its document waits "
                                         "in \"%2\" and is put in place at the next start (%3).")
                              .arg(staged.name, QDir::toNativeSeparators(entry.temporary), e.text()));
        row.reason = e.text();
        m_unplaced.insert(entry.id);
        ++m_outcome.unfinishedTemplates;
    }
}

int Installation::insertTemplate(int docTemp, const std::optional<TemplateScope> &replace)
{
    openSQL(m_ctx.sqlReserve,
            DocImportStatements::insertTemplate(m_ctx.dialect(), replace, docTemp, m_hasFamlawFlag, m_hasNodeId));
    // No new identity means the staged row is gone (another copy of the program
    // recreated the staging tables): naming any other row would be wrong.
    const Field id = m_ctx.sqlReserve.FieldByName(QStringLiteral("NewID"));
    if (id.isNull())
        throw DataAccessError(
            QStringLiteral("The staged template %1 was not inserted: the staging table no longer holds it.")
                .arg(docTemp));
    return id.asInteger();
}

// Removes the copy of a template that was rolled back. The failure that led
// here is the one to report, not a second one on the way out.
void Installation::discard(const QString &file)
{
    try {
        m_ctx.fs.deleteFile(file);
    } catch (const FileError &) {
    }
}

// True when every replaced document of the entry is gone or left alone on
// purpose; a delete that fails waits in the journal for the next start.
bool Installation::deleteOldDocuments(const JournalEntry &entry)
{
    const QString store = nativePath(m_ctx.site.DocPath);
    bool whole = true;
    for (const QString &document : entry.deletes) {
        const QString path = nativePath(m_ctx.site.DocPath + document);
        // An old path may name a file this run installed; it is a new document now.
        if (m_targetPaths.contains(QDir::cleanPath(path)))
            continue;
        if (!m_ctx.fs.isWithin(store, path)) {
            ShowResult(m_ctx,
                       QStringLiteral("Old document left alone: %1 lies outside the document store.").arg(document));
            continue;
        }
        try {
            if (m_ctx.fs.fileExists(path))
                m_ctx.fs.deleteFile(path);
        } catch (const FileError &e) {
            ShowResult(m_ctx, QStringLiteral("Old document not yet deleted: %1 (%2); it is deleted at the next start.")
                                  .arg(document, e.text()));
            whole = false;
        }
    }
    return whole;
}

void Installation::finish()
{
    // The backup copies and the new documents' names, and the commits.
    m_ctx.fs.flush();
    m_ctx.conDestination.makeCommitsDurable();
    for (const JournalEntry &entry : m_committed) {
        const bool placed = !m_unplaced.contains(entry.id);
        if (deleteOldDocuments(entry) && placed)
            m_journal.done(entry.id);
        else if (placed)
            ++m_outcome.unfinishedTemplates;
    }
    m_journal.end();
}

// "Import Complete", followed by what the installation could not do in full.
QString completionMessage(const InstallOutcome &outcome)
{
    QString message = QStringLiteral("Import Complete");
    if (!outcome.backupFolder.isEmpty())
        message +=
            QStringLiteral("\rBackup of the replaced templates: %1 (to undo this install: tandrix-importer "
                           "undo %2)")
                .arg(outcome.backupFolder, QFileInfo(QDir::fromNativeSeparators(outcome.backupFolder)).fileName());
    if (outcome.missingDocuments > 0)
        message += QStringLiteral("\rDocuments not found in the package: %1 (those templates were installed without "
                                  "their document).")
                       .arg(outcome.missingDocuments);
    if (outcome.refusedTemplates > 0)
        message += QStringLiteral("\rTemplates not installed because their document was refused: %1.")
                       .arg(outcome.refusedTemplates);
    if (outcome.unstagedTemplates > 0)
        message += QStringLiteral("\rTemplates not installed because their line could not be staged: %1.")
                       .arg(outcome.unstagedTemplates);
    if (outcome.unrecordedTemplates > 0)
        message += QStringLiteral("\rTemplates not installed because the undo record could not take them: %1.")
                       .arg(outcome.unrecordedTemplates);
    if (outcome.unsavedTemplates > 0)
        message += QStringLiteral("\rTemplates not replaced because they could not be saved to the backup: %1.")
                       .arg(outcome.unsavedTemplates);
    if (outcome.unfinishedTemplates > 0)
        message += QStringLiteral("\rTemplates installed whose documents are not yet all in place or deleted: %1 "
                                  "(finished at the next start).")
                       .arg(outcome.unfinishedTemplates);
    return message;
}

// The staged templates in order, read at once; only what the installation
// uses of each row is kept, not the row.
std::vector<StagedTemplate> stagedTemplateRows(Context &ctx)
{
    openSQL(ctx.sql, stagedTemplates());
    std::vector<StagedTemplate> staged;
    staged.reserve(size_t(ctx.sql.RecordCount()));
    for (ctx.sql.First(); !ctx.sql.Eof(); ctx.sql.Next())
        staged.push_back(stagedRow(ctx.sql));
    ctx.sql.Close();
    return staged;
}

// How many staged rows each package key has: one insert takes them all.
QHash<int, int> rowsPerKey(const std::vector<StagedTemplate> &staged)
{
    QHash<int, int> rowsOfKey;
    for (const StagedTemplate &row : staged)
        ++rowsOfKey[row.docTemp];
    return rowsOfKey;
}

// The keys shared by several staged rows of which one would be refused.
QSet<int> refusedKeys(Context &ctx, const std::vector<StagedTemplate> &staged, const QHash<int, int> &rowsOfKey)
{
    QSet<int> refused;
    for (const StagedTemplate &row : staged) {
        if (rowsOfKey.value(row.docTemp) < 2 || refused.contains(row.docTemp))
            continue;
        const DocumentSource source = packageDocument(ctx, row.docPath);
        bool readable = source.kind != DocumentSource::Refused;
        if (source.kind == DocumentSource::File) {
            try {
                readDocument(ctx, source.path);
            } catch (const FileError &) {
                readable = false;
            }
        }
        if (!readable)
            refused.insert(row.docTemp);
    }
    return refused;
}

// A name as any collation the server may use compares it: letter case,
// accents, width and trailing spaces left out. Two names the database takes
// for equal share the key; two that share it but differ only cost a lookup.
QString comparisonKey(const QString &name)
{
    QString key;
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing)
            key += c;
    }
    key = key.toCaseFolded();
    while (key.endsWith(QLatin1Char(' ')))
        key.chop(1);
    return key;
}

// Marks each staged row of which an installed template may have the name
// when its turn comes: one that has it now, or one this run installs before
// it (a row of the same name, or of the same key, which one insert takes
// along). Asking the database once per thousand names spares a lookup per
// template.
void markNamesThatMayExist(Context &ctx, std::vector<StagedTemplate> &staged, const QHash<int, int> &rowsOfKey)
{
    QStringList keys;
    QHash<QString, int> rowsOfName;
    QSet<QString> names;
    for (const StagedTemplate &row : staged) {
        keys << comparisonKey(row.name);
        ++rowsOfName[keys.last()];
        names.insert(row.name);
    }
    QSet<QString> taken;
    const QStringList all(names.cbegin(), names.cend());
    for (qsizetype from = 0; from < all.size(); from += 1000) {
        Query found(ctx.conDestination);
        openSQL(found, templateNamesAmong(all.mid(from, 1000)));
        for (; !found.Eof(); found.Next())
            taken.insert(comparisonKey(found.FieldByName(QStringLiteral("NAME")).asString()));
    }
    for (size_t row = 0; row < staged.size(); ++row) {
        const QString &key = keys.at(qsizetype(row));
        staged[row].mayExist =
            taken.contains(key) || rowsOfName.value(key) > 1 || rowsOfKey.value(staged[row].docTemp) > 1;
    }
}

// A matter type code or description with a line break or another control
// character comes from a damaged MattType.txt; it must not reach MatterTypes.
void checkMatterType(const Context &ctx)
{
    for (const QString &text : {ctx.CurrentMatterType, ctx.CurrentMatterDescription}) {
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                throw FileError(QStringLiteral("The matter type in \"Data\\MattType.txt\" holds a control character; "
                                               "nothing was installed."));
        }
    }
}

// Every package file the install reads is checked before anything is written.
void checkPackageFiles(Context &ctx)
{
    for (const PackageFileDef *file :
         {&udfTemplateFile(), &calcTemplateFile(), &templateListFile(), &mergeFieldListFile()}) {
        if (ctx.fs.fileExists(packageFile(ctx, file->name)))
            readPackageFile(ctx, file->name, false);
    }
}

// The TYPE each template had before the alignment changes it, for the undo.
void recordAlignments(Context &ctx, TemplateBackup *backup)
{
    if (!backup)
        return;
    Query types(ctx.conDestination);
    openSQL(types, typesToAlign());
    try {
        for (; !types.Eof(); types.Next()) {
            const QVariant before = types.FieldByName(QStringLiteral("TYPE")).value();
            const QVariant after = types.FieldByName(QStringLiteral("ALIGNED")).value();
            if (!sameValue(before, after))
                backup->record().aligned({types.FieldByName(QStringLiteral("IDSEQ")).asInteger(), before, after});
        }
    } catch (const RecordError &e) {
        reportUnrecorded(ctx, QStringLiteral("the template types it aligns with dcTypes"), e);
    }
}

// The markers an earlier export left on the merge fields, before the install
// clears them, for the undo.
void recordMarkers(Context &ctx, TemplateBackup *backup)
{
    if (!backup)
        return;
    Query marked(ctx.conDestination);
    openSQL(marked, markedMergeFields());
    QList<TableRow> rows;
    for (int row = 0; row < marked.RecordCount(); ++row)
        rows << marked.rowValues(row);
    if (rows.isEmpty())
        return;
    try {
        backup->record().markers(rows);
    } catch (const RecordError &e) {
        reportUnrecorded(ctx, QStringLiteral("the merge fields' markers it clears"), e);
    }
}

// Makes this month's template folder; the folders it had to make go into the
// undo record, so that the undo leaves the store as it was.
void makeStoredFolder(Context &ctx, const QString &folder, TemplateBackup *backup)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder));
         !f.isEmpty() && !ctx.fs.directoryExists(f) && QFileInfo(f).path() != f; f = QFileInfo(f).path())
        missing << QDir::toNativeSeparators(f);
    // Recorded first: a kill between the two leaves nothing unrecorded.
    if (backup && !missing.isEmpty()) {
        try {
            backup->record().createdFolders(missing);
        } catch (const RecordError &e) {
            reportUnrecorded(ctx, QStringLiteral("the folders it made"), e);
        }
    }
    ctx.fs.forceDirectories(folder);
}

} // namespace

InstallOutcome InstallStagedTemplates(Context &ctx, TemplateBackup *runBackup)
{
    const BackupScope backup(ctx, runBackup);
    runStagingAction(ctx, profTemplatesStagingTable(), QStringLiteral("create"));
    const QString stored = storedFolder(ctx);
    const QString store = nativePath(ctx.site.DocPath);
    makeStoredFolder(ctx, nativePath(ctx.site.DocPath + stored), backup.get());
    if (!ctx.fs.isWithin(store, nativePath(ctx.site.DocPath + stored + QLatin1Char('0'))))
        throw FileError(
            QStringLiteral("The template folder \"%1\" lies outside the document store \"%2\".")
                .arg(QDir::toNativeSeparators(nativePath(ctx.site.DocPath + stored)), QDir::toNativeSeparators(store)));
    const bool hasNodeId = hasNodeIdColumn(ctx);
    const bool hasFamlawFlag = hasFamlawFlagColumn(ctx);

    // The walk's own statements run on sqlReserve.
    std::vector<StagedTemplate> staged = stagedTemplateRows(ctx);
    RunJournal journal(ctx, ctx.CurrentDatabase);
    journal.addFolder(nativePath(ctx.site.DocPath + stored));
    const QHash<int, int> rowsOfKey = rowsPerKey(staged);
    Installation installation(ctx, stored, hasNodeId, hasFamlawFlag, refusedKeys(ctx, staged, rowsOfKey), backup.get(),
                              journal);
    markNamesThatMayExist(ctx, staged, rowsOfKey);
    const int total = int(staged.size());
    try {
        for (int done = 0; done < total;) {
            installation.handle(staged[size_t(done)]);
            StopRequest::stopIfRequested();
            ctx.ui.showProgress(++done, total);
        }
    } catch (const std::exception &) {
        // The templates committed before the error are finished all the same;
        // what cannot be now, the next start finishes. The error is the one to report.
        try {
            installation.finish();
        } catch (const std::exception &) {
        }
        throw;
    }
    ctx.sqlReserve.Close();
    // Nothing is reported complete before the documents are on the disk.
    installation.finish();

    runStagingAction(ctx, profTemplatesStagingTable(), QStringLiteral("drop"));
    InstallOutcome outcome = installation.outcome();
    if (const TemplateBackup *saved = backup.get()) {
        outcome.backupFolder = saved->folder();
        outcome.unsavedTemplates = saved->unsaved();
    }
    return outcome;
}

InstallOutcome ImportBatchProcessDocs(Context &ctx, bool overwrite)
{
    InstallOutcome outcome;
    auditedRun(ctx, QStringLiteral("install"), [&] {
        // One backup for the whole chain: the UDF and calculation templates
        // it overwrites go into the same package as the templates.
        const BackupScope backup(ctx, nullptr);
        recordAdditions(ctx, backup.get(), QStringLiteral("MatterTypes"), QStringLiteral("Matt_Type"),
                        newMatterType(ctx.CurrentMatterType));
        RunSQL(ctx, ensureMatterType(ctx.CurrentMatterType, ctx.CurrentMatterDescription));
        recordMarkers(ctx, backup.get());
        RunSQL(ctx, clearMergeMarkers());
        QList<u_UDFTemplate::LabelDecision> udfTemplates;
        QList<u_UDFTemplate::LabelDecision> calcTemplates;
        if (ctx.fs.fileExists(packageFile(ctx, udfTemplateFile().name)))
            udfTemplates = u_UDFTemplate::ImportUDFTemplates(ctx, overwrite, backup.get());
        if (ctx.fs.fileExists(packageFile(ctx, calcTemplateFile().name)))
            calcTemplates = u_UDFTemplate::ImportCalcTemplates(ctx, backup.get());
        const QStringList unstaged = u_dcTemplates::stageTemplateList(ctx, overwrite, backup.get());
        u_dcTemplateMergeFields::ImportDcTemplateMergeFields(ctx, true, backup.get());
        outcome = InstallStagedTemplates(ctx, backup.get());
        // A line the staging refused is a template not installed, and says so.
        for (const QString &name : unstaged) {
            const QString reason =
                QStringLiteral("its line in Data\\%1 could not be staged").arg(templateListFile().name);
            outcome.templates.append(
                {TemplateOutcome::Action::Refused, name, ctx.CurrentMatterType, {}, false, reason});
            ++outcome.unstagedTemplates;
        }
        outcome.udfTemplates = udfTemplates;
        outcome.calcTemplates = calcTemplates;
        recordAlignments(ctx, backup.get());
        RunSQL(ctx, alignTemplateTypes());
        ShowResult(ctx, QStringLiteral("Import Complete."));
        ctx.ui.inform(completionMessage(outcome));
    });
    return outcome;
}

std::optional<InstallOutcome> installPackage(Context &ctx)
{
    std::optional<InstallOutcome> outcome;
    auditedRun(ctx, QStringLiteral("install"), [&] {
        // An export stopped between its two renames leaves the package beside its name.
        const QString settled = settlePackageFolder(ctx);
        if (!settled.isEmpty())
            ShowResult(ctx, settled);
        const QStringList lines = readPackageFile(ctx, matterTypeFileName(), false);
        ctx.CurrentMatterType = lines.value(0);
        ctx.CurrentMatterDescription = lines.value(1);
        if (isBlank(ctx.CurrentMatterType)) {
            ctx.ui.inform(QStringLiteral("Matter type file not found."));
            noteOutcome(ctx, QStringLiteral("stopped"), QStringLiteral("Matter type file not found."));
            return;
        }
        checkMatterType(ctx);
        checkPackageFiles(ctx);
        outcome = ImportBatchProcessDocs(ctx, true);
    });
    return outcome;
}

} // namespace u_DocImport
