#include "convert/u_TemplatePathConvert.h"

#include "site/Errors.h"
#include "site/StopRequest.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/FileSystem.h"
#include "site/platform/PathRules.h"
#include "site/records/AuditLog.h"
#include "site/records/RunJournal.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace u_TemplatePathConvert {
namespace {

const QString kStoreMethodSelect = QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl");
const QString kTemplateSelect =
    QStringLiteral("SELECT IDSEQ, Doc_Path, Matt_Type, NAME, DOC_EXTENSION FROM dcTemplates");

// The characters dcTemplates.Doc_Path holds.
constexpr qsizetype kDocPathWidth = 255;

// What the run does with one template.
enum class Step {
    Copy,          // copies its document to the target and points the template there
    InPlace,       // already at its target: left alone
    Missing,       // no document it may read: only points the template at its target
    Outside,       // its stored path leads out of the document store: left alone
    TargetOutside, // its target folder leads out of the store (a link): left alone
};

// One template's way from its present document to its place in the new layout.
struct Move {
    int idseq = 0;
    QString name;
    QString matterType;
    QString current; // DocPath followed by the stored Doc_Path
    QString folder;  // the matter folder below Templates, ending in a backslash
    QString stem;    // the cleaned name
    QString suffix;  // a full stop and the cleaned extension, or nothing
    Step step = Step::Copy;

    QString fileName() const { return stem + suffix; }
};

QString matterFolder(const QString &mattType)
{
    if (mattType.isEmpty())
        return QStringLiteral("General Templates\\");
    return mendFolderName(CleanFileName(mattType)) + QLatin1Char('\\');
}

bool isDotsAndSpaces(const QString &text)
{
    for (QChar c : text) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// A name and extension that clean to nothing but dots and spaces name no file
// (Windows drops them, "." and ".." are folders): the template's IDSEQ names it.
void nameFile(Move &move, const QString &name, const QString &extension)
{
    move.stem = mendDeviceName(CleanFileName(name));
    move.suffix = QLatin1Char('.') + CleanFileName(extension);
    if (!isDotsAndSpaces(move.fileName()))
        return;
    move.stem = QString::number(move.idseq);
    move.suffix = isDotsAndSpaces(extension) ? QString() : QLatin1Char('.') + CleanFileName(extension);
}

// Works out every target before anything is copied, from what does not change
// while the run goes on, so that a run after a broken one chooses the names the
// broken one chose. A template whose document is already at its target, or at
// the target with its IDSEQ added, keeps it. Every other template takes the
// first of those names that no other template of the run takes and where no
// file is, or only a file holding its own document's bytes. A run therefore
// never replaces a document it has placed, one it has yet to copy, or any
// other file.
class Planner {
public:
    Planner(Context &ctx, const QString &templateRoot)
        : m_ctx(ctx),
          m_templateRoot(templateRoot),
          m_store(nativePath(ctx.site.DocPath)),
          m_storeKey(pathKey(ctx.site.DocPath).value_or(QString()))
    {}

    std::vector<Move> plan()
    {
        std::vector<Move> moves;
        for (m_ctx.sql.First(); !m_ctx.sql.Eof(); m_ctx.sql.Next())
            moves.push_back(read());
        for (Move &move : moves)
            placeIfThere(move);
        for (Move &move : moves)
            chooseTarget(move);
        return moves;
    }

private:
    Move read()
    {
        Move move;
        move.idseq = m_ctx.sql.FieldByName(QStringLiteral("IDSEQ")).asInteger();
        move.name = m_ctx.sql.FieldByName(QStringLiteral("NAME")).asString();
        move.matterType = m_ctx.sql.FieldByName(QStringLiteral("Matt_Type")).asString();
        const QString stored = m_ctx.sql.FieldByName(QStringLiteral("Doc_Path")).asString();
        move.current = m_ctx.site.DocPath + stored;
        move.folder = folderOf(move.matterType);
        nameFile(move, m_ctx.sql.FieldByName(QStringLiteral("NAME")).asString(),
                 m_ctx.sql.FieldByName(QStringLiteral("DOC_EXTENSION")).asString());
        const std::optional<QString> key = pathKey(move.current);
        if (isBlank(stored))
            move.step = Step::Missing;
        else if (!key || !keyWithin(m_storeKey, *key))
            move.step = Step::Outside;
        return move;
    }

    // The template's target, with its IDSEQ added `times` times. A stored
    // path longer than Doc_Path holds has its name cut and the IDSEQ added,
    // which keeps it apart from every other cut name.
    QString target(const Move &move, int times) const
    {
        const QString folder = m_templateRoot + move.folder;
        const qsizetype room = kDocPathWidth - (folder.size() - m_ctx.site.DocPath.size()) - move.suffix.size();
        return folder + numberedStem(move.stem, move.idseq, times, room) + move.suffix;
    }

    static QString key(const QString &path) { return pathKey(path).value_or(path); }

    // One text for every template of a matter type, not a copy each.
    QString folderOf(const QString &matterType)
    {
        auto known = m_matterFolders.constFind(matterType);
        if (known == m_matterFolders.cend())
            known = m_matterFolders.insert(matterType, matterFolder(matterType));
        return *known;
    }

    void placeIfThere(Move &move)
    {
        if (move.step == Step::Outside || move.step == Step::Missing)
            return;
        const QString current = key(move.current);
        for (int times = 0; times == 0 || target(move, times).size() <= move.current.size(); ++times) {
            if (key(target(move, times)) == current) {
                move.stem = target(move, times).section(QLatin1Char('\\'), -1).chopped(move.suffix.size());
                move.step = Step::InPlace;
                m_claimed.insert(current);
                return;
            }
        }
    }

    void chooseTarget(Move &move)
    {
        if (move.step == Step::InPlace || move.step == Step::Outside)
            return;
        // A FIFO, a device, or a link leading out of the store is no document.
        if (move.step == Step::Copy && !m_ctx.fs.isRegularFileWithin(m_store, nativePath(move.current)))
            move.step = Step::Missing;
        int times = 0;
        while (m_claimed.contains(key(target(move, times))) || !free(move, target(move, times)))
            ++times;
        move.stem = target(move, times).section(QLatin1Char('\\'), -1).chopped(move.suffix.size());
        m_claimed.insert(key(target(move, times)));
        if (!folderWithinStore(move))
            move.step = Step::TargetOutside;
    }

    // Whether a file in the template's matter folder lies inside the store:
    // the same for every file of the folder, so asked once per folder.
    bool folderWithinStore(const Move &move)
    {
        auto known = m_folderWithin.constFind(move.folder);
        if (known == m_folderWithin.cend())
            known = m_folderWithin.insert(move.folder, m_ctx.fs.isWithin(m_store, nativePath(target(move, 0))));
        return *known;
    }

    // Nothing there (a folder or a link counts), or a document holding the
    // template's own bytes.
    bool free(const Move &move, const QString &path) const
    {
        const QString native = nativePath(path);
        if (m_ctx.fs.directoryExists(native) || (m_ctx.fs.isLink(native) && !m_ctx.fs.fileExists(native)))
            return false;
        if (!m_ctx.fs.fileExists(native))
            return true;
        return move.step == Step::Copy && m_ctx.fs.isRegularFileWithin(m_store, native) &&
               m_ctx.fs.readWithin(m_store, native) == m_ctx.fs.readWithin(m_store, nativePath(move.current));
    }

    Context &m_ctx;
    QString m_templateRoot;
    QString m_store;
    QString m_storeKey;
    QSet<QString> m_claimed;
    QHash<QString, bool> m_folderWithin;     // by matter folder
    QHash<QString, QString> m_matterFolders; // by matter type
};

// Every folder, file and move of the run lands inside the store, links of its
// folders resolved.
[[noreturn]] void failOutsideStore(const QString &native)
{
    throw FileError(QStringLiteral("Cannot write \"") + native +
                    QStringLiteral("\": it lies outside the document store"));
}

void checkWithinStore(Context &ctx, const QString &native)
{
    if (!ctx.fs.isWithin(nativePath(ctx.site.DocPath), native))
        failOutsideStore(native);
}

// True when the folder was missing and has been made.
bool createFolderIfMissing(Context &ctx, const QString &folder)
{
    const QString native = nativePath(folder);
    const FileSystem::NewDir made = ctx.fs.createMissingDir(native, nativePath(ctx.site.DocPath));
    if (made == FileSystem::NewDir::Outside)
        failOutsideStore(native);
    return made == FileSystem::NewDir::Created;
}

// The run's matter folders. Each is made when missing, and the first write
// into it checks that it lies inside the store; the run itself puts nothing
// in a folder's place, so once per folder is enough.
class MatterFolders {
public:
    explicit MatterFolders(Context &ctx) : m_ctx(ctx) {}

    // True when the folder was missing and has been made.
    bool make(const QString &folder)
    {
        if (m_made.contains(folder))
            return false;
        const bool created = createFolderIfMissing(m_ctx, folder);
        m_made.insert(folder);
        return created;
    }

    // Once the source has been read the message is shown, also when writing
    // the target then fails.
    void copyDocument(const QString &source, const QString &folder, const QString &fileName, const QString &message)
    {
        const QByteArray bytes = m_ctx.fs.readWithin(nativePath(m_ctx.site.DocPath), nativePath(source));
        const QString target = nativePath(folder + fileName);
        try {
            if (!m_checked.contains(folder)) {
                checkWithinStore(m_ctx, target);
                m_checked.insert(folder);
            }
            m_ctx.fs.writeAll(target, bytes);
        } catch (...) {
            ShowResult(m_ctx, message);
            throw;
        }
        ShowResult(m_ctx, message);
    }

private:
    Context &m_ctx;
    QSet<QString> m_made;
    QSet<QString> m_checked;
};

const QString kLeftAlone = QStringLiteral(" - lies outside the document store, left as it is...");

void leaveAlone(ConvertOutcome &outcome, const Move &move, const QString &reason)
{
    outcome.leftAlone << LeftAlone{move.idseq, move.name, move.matterType, reason};
}

void convertTemplate(Context &ctx, const QString &databaseName, const QString &templateRoot, const Move &move,
                     MatterFolders &folders, ConvertOutcome &outcome)
{
    const QString folder = templateRoot + move.folder;
    if (move.step == Step::TargetOutside) {
        ShowResult(ctx, folder + move.fileName() + kLeftAlone);
        leaveAlone(outcome, move, QStringLiteral("its new folder lies outside the document store"));
        return;
    }
    if (folders.make(folder))
        ShowResult(ctx, QStringLiteral("Creating: ") + folder + QStringLiteral("..."));
    AuditRow row;
    row.name = move.name;
    row.matterType = move.matterType;
    row.action = QStringLiteral("moved");
    row.oldIds << move.idseq;
    row.newId = move.idseq;
    row.oldPaths << move.current.mid(ctx.site.DocPath.size());
    row.newPath = (folder + move.fileName()).mid(ctx.site.DocPath.size());
    switch (move.step) {
    case Step::InPlace:
    case Step::TargetOutside:
        return;
    case Step::Outside:
        ShowResult(ctx, move.current + kLeftAlone);
        leaveAlone(outcome, move, QStringLiteral("its document lies outside the document store"));
        return;
    case Step::Copy:
        folders.copyDocument(move.current, folder, move.fileName(),
                             QStringLiteral("Moving: ") + move.current + QStringLiteral("..."));
        ++outcome.moved;
        break;
    case Step::Missing:
        ShowResult(ctx, move.current + QStringLiteral(" - does not exist..."));
        row.action = QStringLiteral("document missing");
        ++outcome.missing;
        break;
    }
    RunReserveSQL(ctx,
                  QStringLiteral("UPDATE dcTemplates SET Doc_Path = '\\") +
                      DoubleQuotes(databaseName + QStringLiteral("\\Templates\\") + move.folder + move.fileName()) +
                      QStringLiteral("' WHERE IDSEQ = ") + QString::number(move.idseq));
    recordRow(ctx, row);
}

void markConverted(Context &ctx, const QString &databaseName)
{
    openSQL(ctx.sqlReserve, kStoreMethodSelect);
    if (ctx.sqlReserve.RecordCount() > 0) {
        RunReserveSQL(ctx, QStringLiteral("UPDATE SystemControl SET DocTemp_StoreMethod = 1"));
        return;
    }
    const QString company = databaseName.mid(2);
    if (!isIntegerText(company))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(company));
    RunReserveSQL(ctx, QStringLiteral("INSERT INTO SystemControl (Company,DocTemp_StoreMethod) VALUES (") + company +
                           QStringLiteral(", 1)"));
}

void convertDatabase(Context &ctx, const QString &databaseName, ConvertOutcome &outcome)
{
    openSQL(ctx.sqlReserve, kStoreMethodSelect);
    if (ctx.sqlReserve.FieldByName(QStringLiteral("DocTemp_StoreMethod")).asInteger() != 0) {
        ShowResult(ctx, QStringLiteral("Already using new template storage system."));
        outcome.alreadyConverted = true;
        return;
    }

    openSQL(ctx.sql, kTemplateSelect);
    if (ctx.sql.RecordCount() == 0) {
        ShowResult(ctx, QStringLiteral("No templates in table."));
    } else {
        ShowResult(ctx, QStringLiteral("Converting ") + databaseName + QStringLiteral("..."));
        const QString databaseFolder = ctx.site.DocPath + QLatin1Char('\\') + databaseName + QLatin1Char('\\');
        const QString templateRoot = databaseFolder + QStringLiteral("Templates\\");
        createFolderIfMissing(ctx, databaseFolder);
        createFolderIfMissing(ctx, templateRoot);
        // Each copy is written under a temporary name: a killed run's are swept at the next start.
        RunJournal journal(ctx, databaseName);
        journal.addFolder(nativePath(templateRoot));
        MatterFolders folders(ctx);
        const std::vector<Move> moves = Planner(ctx, templateRoot).plan();
        ctx.sql.Close(); // its rows are the moves now
        for (const Move &move : moves) {
            convertTemplate(ctx, databaseName, templateRoot, move, folders, outcome);
            StopRequest::stopIfRequested();
        }
        journal.end();
    }

    // The mark stops every later run, so it waits for the documents to be on
    // the disk and for every template to have been converted.
    ctx.fs.flush();
    if (outcome.leftAlone.isEmpty())
        markConverted(ctx, databaseName);
    else
        ShowResult(ctx, QStringLiteral("%1 template(s) left as they are; the database stays unconverted, so a "
                                       "later run converts them.")
                            .arg(outcome.leftAlone.size()));
    ShowResult(ctx, QStringLiteral("Conversion Complete."));
}

} // namespace

ConvertOutcome ConvertDocPaths(Context &ctx, const QString &databaseName)
{
    ConvertOutcome outcome;
    auditedRun(ctx, QStringLiteral("convert"), [&] { convertDatabase(ctx, databaseName, outcome); });
    return outcome;
}

} // namespace u_TemplatePathConvert
