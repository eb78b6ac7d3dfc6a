/*
 * Compares the template rows of a connected database with the files of its document store and
 * returns each mismatch as a StoreFinding. The template list is read once; its paths tell which
 * documents to test, which folders to search for strays, and which files there are accounted for.
 * The run journal and the merge fields are checked after that, from their own sources. Export
 * leftovers come through a separate entry point that needs no template list. A single table ties
 * the finding kinds to their order and wording.
 */
#include "import/StoreCheck.h"

#include "data/PackageFormat.h"
#include "site/Errors.h"
#include "site/db/Query.h"
#include "site/lib_Global.h"
#include "site/platform/PathRules.h"
#include "site/records/RunJournal.h"

#include <QDir>
#include <QMap>
#include <QSet>

namespace StoreCheck {
namespace {

using Kind = StoreFinding::Kind;

struct StoredTemplate {
    int id = 0;
    QString name;
    QString docPath; // as stored, in the product's form
};

// Slashes become backslashes here because productFolder and isTemplateFolder cut paths at
// backslashes alone.
QList<StoredTemplate> storedTemplates(Connection &connection)
{
    Query q(connection);
    q.setSQL(QStringLiteral("SELECT IDSEQ, NAME, DOC_PATH FROM dcTemplates ORDER BY IDSEQ"));
    q.Open();
    QList<StoredTemplate> templates;
    for (int row = 0; row < q.RecordCount(); ++row) {
        QString docPath = q.valueAt(row, 2).asString();
        docPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
        templates.append({q.valueAt(row, 0).asInteger(), q.valueAt(row, 1).asString(), docPath});
    }
    return templates;
}

// The folder part of a product path, without its trailing "\".
QString productFolder(const QString &productPath)
{
    // "\DB1\Templates\a.doc" gives "\DB1\Templates". A path without a backslash comes back whole,
    // since left() takes a negative length as the full string.
    return productPath.left(productPath.lastIndexOf(QLatin1Char('\\')));
}

// Only folders where templates go are looked in: the store holds the
// practice's other documents too, which no template names.
bool isTemplateFolder(const QString &folder)
{
    // Whole steps are compared, so "\DB1\Templates\Family" qualifies while "\DB1\OldTemplates"
    // does not.
    const QStringList steps = folder.split(QLatin1Char('\\'));
    return steps.contains(QStringLiteral("Templates"), Qt::CaseInsensitive);
}

// A temporary of FileSystem::writeTemporary: ".~tdx????????.tmp".
bool isTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1String(".~tdx")) && name.endsWith(QLatin1String(".tmp"));
}

// Serves one run: m_named, m_folders and m_findings fill up as the checks go and are not reset.
// The context is held by reference and has to outlive the object.
class Checker {
public:
    Checker(Context &ctx, const QString &database)
        : m_ctx(ctx),
          m_database(database),
          m_store(nativePath(ctx.site.DocPath))
    {}

    QList<StoreFinding> run()
    {
        const QList<StoredTemplate> templates = storedTemplates(m_ctx.conDestination);
        // Every document must be in m_named before a folder is searched, or a file named by a
        // later template would be reported as stray.
        for (const StoredTemplate &t : templates)
            m_named.insert(key(t.docPath));
        for (const StoredTemplate &t : templates)
            checkDocument(t);
        // checkDocument collects these folders, so this loop has to follow the one above.
        for (const QString &folder : std::as_const(m_folders))
            checkFolder(folder);
        checkJournal();
        checkMergeFields();
        return m_findings;
    }

private:
    QString native(const QString &productPath) const { return nativePath(m_ctx.site.DocPath + productPath); }
    // The form in which paths are compared, so that two spellings with the same pathKey count as
    // one file. Where pathKey yields nothing, the native path itself serves as the key.
    QString key(const QString &productPath) const
    {
        const QString path = native(productPath);
        return pathKey(path).value_or(path);
    }

    // Without a template the finding carries id 0 and an empty name, the values StoreFinding uses
    // for "no template concerned".
    void add(Kind kind, const QString &path, const QString &detail, const StoredTemplate &t = {})
    {
        m_findings.append({m_database, kind, path, t.id, t.name, detail});
    }

    void checkDocument(const StoredTemplate &t)
    {
        if (t.docPath.isEmpty())
            return; // a template without a document names none
        const QString file = native(t.docPath);
        // Returning here also keeps the folder of an outside path from being searched for stray
        // files.
        if (!m_ctx.fs.isWithin(m_store, file)) {
            add(Kind::OutsideStore, t.docPath, QStringLiteral("outside the document store"), t);
            return;
        }
        const QString folder = productFolder(t.docPath);
        // The folder is noted before the document is tested, so a folder whose named documents are
        // all missing is still searched. Its key stops a second spelling from listing the same
        // files twice.
        if (isTemplateFolder(folder) && !m_folderKeys.contains(key(folder))) {
            m_folderKeys.insert(key(folder));
            m_folders << folder;
        }
        if (const std::optional<std::pair<Kind, QString>> fault = documentFault(file))
            add(fault->first, t.docPath, fault->second, t);
    }

    // Why the document cannot be read as an export reads it; nothing when it can.
    std::optional<std::pair<Kind, QString>> documentFault(const QString &file) const
    {
        const FileSystem &fs = m_ctx.fs;
        // Links come first because the tests below could not say why a link fails. One that ends
        // at a regular file inside the store skips this block; one that leads to a folder inside
        // it falls through to the folder test.
        if (fs.isLink(file) && !fs.isRegularFileWithin(m_store, file)) {
            const QString target = fs.resolvedPath(file);
            if (target.isEmpty())
                return std::pair{Kind::UnreadableDocument, QStringLiteral("a link whose links loop")};
            if (!fs.fileExists(target) && !fs.directoryExists(target))
                return std::pair{Kind::MissingDocument, QStringLiteral("a link that leads nowhere")};
            if (!fs.isWithin(m_store, target))
                return std::pair{Kind::UnreadableDocument, QStringLiteral("a link that leads out of the store, to ") +
                                                               QDir::toNativeSeparators(target)};
        }
        if (fs.directoryExists(file))
            return std::pair{Kind::UnreadableDocument, QStringLiteral("a folder, not a file")};
        if (!fs.fileExists(file))
            return std::pair{Kind::MissingDocument, QString()};
        // A name that exists but is neither a folder nor a regular file ends here, before the
        // read: opening a FIFO can block until something writes to it.
        if (!fs.isRegularFileWithin(m_store, file))
            return std::pair{Kind::UnreadableDocument, QStringLiteral("not a regular file (a FIFO or a device)")};
        try {
            // One byte shows it opens; a store may be too large to read whole.
            fs.readAll(file, 1);
        } catch (const FileError &e) {
            return std::pair{Kind::UnreadableDocument, e.text()};
        }
        return std::nullopt;
    }

    // The files in the folder itself, not below it, links left out.
    void checkFolder(const QString &folder)
    {
        const QString path = native(folder);
        if (m_ctx.fs.isLink(path) || !m_ctx.fs.directoryExists(path))
            return;
        // The trailing slash makes the remainder a bare name for direct children. Below
        // ".../Templates/", the file ".../Templates/Family/a.doc" leaves "Family/a.doc", whose
        // slash rules it out.
        const QString prefix = QDir::cleanPath(QDir::fromNativeSeparators(path)) + QLatin1Char('/');
        QStringList names;
        for (const QString &file : m_ctx.fs.filesBelow(path, QStringLiteral("*"))) {
            const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(file));
            const QString name = clean.mid(prefix.size());
            if (clean.startsWith(prefix) && !name.contains(QLatin1Char('/')))
                names << name;
        }
        // Sorted so that the findings do not depend on the order in which the file system lists
        // the folder.
        names.sort();
        for (const QString &name : std::as_const(names)) {
            const QString productPath = folder + QLatin1Char('\\') + name;
            if (m_named.contains(key(productPath)))
                continue;
            // Reached only for files no template names, so a document that happens to have a
            // temporary's name is not reported as one.
            if (isTemporaryName(name))
                add(Kind::Temporary, productPath, QStringLiteral("left by a run that was stopped"));
            else
                add(Kind::StrayFile, productPath, QStringLiteral("no template names it"));
        }
    }

    void checkJournal()
    {
        const QString file = RunJournal::file(m_ctx, m_database);
        if (!m_ctx.fs.fileExists(file))
            return;
        // Cuts off as many characters as m_store has, which leaves a product path for a journal
        // lying below the store.
        QString productPath = QDir::toNativeSeparators(file).mid(m_store.size());
        productPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
        add(Kind::UnsettledJournal, productPath,
            QStringLiteral("a run was stopped; the next connect to %1 settles what it left").arg(m_database));
    }

    void checkMergeFields()
    {
        Query q(m_ctx.conDestination);
        q.setSQL(QStringLiteral("SELECT f.dcTemplates_IDSEQ, f.MERGE_NAME FROM dcTemplateMergeFields f "
                                "WHERE NOT EXISTS (SELECT 1 FROM dcTemplates t WHERE t.IDSEQ = f.dcTemplates_IDSEQ) "
                                "ORDER BY f.dcTemplates_IDSEQ, f.MERGE_NAME"));
        q.Open();
        // Groups the rows by template id, giving one finding per vanished template in ascending id
        // order. Two rows for id 12 named A and B become "2 merge field(s) of a template that no
        // longer exists: A, B".
        QMap<int, QStringList> orphans;
        for (int row = 0; row < q.RecordCount(); ++row)
            orphans[q.valueAt(row, 0).asInteger()] << q.valueAt(row, 1).asString();
        for (auto it = orphans.cbegin(); it != orphans.cend(); ++it) {
            StoredTemplate gone;
            gone.id = it.key();
            add(Kind::OrphanMergeFields, QString(),
                QStringLiteral("%1 merge field(s) of a template that no longer exists: %2")
                    .arg(it.value().size())
                    .arg(it.value().join(QStringLiteral(", "))),
                gone);
        }
    }

    Context &m_ctx;
    const QString m_database;
    const QString m_store;
    QSet<QString> m_named; // keys of every template's document
    QStringList m_folders; // product paths of the template folders, first seen first
    QSet<QString> m_folderKeys;
    QList<StoreFinding> m_findings;
};

} // namespace

namespace {

// Each kind in the order the findings are listed, with its words and its JSON key.
struct KindNames {
    StoreFinding::Kind kind;
    const char *text;
    const char *key;
};
// kinds() returns this order, and namesOf finds its texts here, so a new Kind needs a row as well
// as its enum value.
const KindNames kKindNames[] = {
    {Kind::MissingDocument, "missing document", "missingDocument"},
    {Kind::UnreadableDocument, "unreadable document", "unreadableDocument"},
    {Kind::OutsideStore, "outside the store", "outsideStore"},
    {Kind::StrayFile, "stray file", "strayFile"},
    {Kind::Temporary, "temporary", "temporary"},
    {Kind::UnsettledJournal, "unsettled journal", "unsettledJournal"},
    {Kind::OrphanMergeFields, "orphan merge fields", "orphanMergeFields"},
    {Kind::HalfSwappedExport, "half-swapped export", "halfSwappedExport"},
};

const KindNames &namesOf(StoreFinding::Kind kind)
{
    for (const KindNames &names : kKindNames) {
        if (names.kind == kind)
            return names;
    }
    // Reaching this is undefined behaviour, not an empty result: a kind without a row in the table
    // must not be passed in.
    Q_UNREACHABLE();
}

} // namespace

QList<StoreFinding::Kind> kinds()
{
    QList<StoreFinding::Kind> all;
    for (const KindNames &names : kKindNames)
        all << names.kind;
    return all;
}

QString kindText(StoreFinding::Kind kind)
{
    return QString::fromLatin1(namesOf(kind).text);
}

QString kindKey(StoreFinding::Kind kind)
{
    return QString::fromLatin1(namesOf(kind).key);
}

// The name labels the findings and selects the journal; the rows are read through the context's
// connection, which must already be on that database.
QList<StoreFinding> checkDatabase(Context &ctx, const QString &database)
{
    return Checker(ctx, database).run();
}

QList<StoreFinding> checkPackageFolder(const Context &ctx, const QString &database)
{
    const QString data = packageFolder(ctx);
    QList<StoreFinding> findings;
    for (const QString &folder : unsettledPackageFolders(ctx)) {
        // The package folder itself in the list means it is the one missing; any other folder is a
        // leftover beside it.
        const QString detail = folder == data ? QStringLiteral("missing while a whole package waits beside it")
                                              : QStringLiteral("left by an export that was stopped");
        findings.append({database, Kind::HalfSwappedExport, QDir::toNativeSeparators(folder), 0, QString(), detail});
    }
    return findings;
}

} // namespace StoreCheck
