#include "u_TemplatePathConvert.h"

#include "../site/AuditLog.h"
#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"

#include <QLocale>
#include <QSet>
#include <vector>

namespace u_TemplatePathConvert {
namespace {

const QString kStoreMethodSelect = QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl");
const QString kTemplateSelect =
    QStringLiteral("SELECT IDSEQ, Doc_Path, Matt_Type, NAME, DOC_EXTENSION FROM dcTemplates");

// One template's way from its present document to its place in the new layout.
struct Move {
    int idseq = 0;
    QString name;
    QString matterType;
    QString current;   // DocPath followed by the stored Doc_Path
    QString folder;    // the matter folder below Templates, ending in a backslash
    QString stem;      // the cleaned name
    QString extension; // the cleaned extension
    bool inPlace = false;

    QString fileName() const { return stem + QLatin1Char('.') + extension; }
};

// The practice's paths are compared without regard to the case of a to z only.
QString foldLetters(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

bool isDeviceName(const QString &mattType)
{
    return mattType == QLatin1String("CON") || mattType == QLatin1String("AUX") || mattType == QLatin1String("NUL") ||
           mattType == QLatin1String("PRN");
}

// Windows drops trailing dots and spaces from a name, so a name made only of
// them stands for the Templates folder itself or the folder above it.
bool isRelativeName(const QString &name)
{
    for (QChar c : name) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QString matterFolder(const QString &mattType)
{
    if (mattType.isEmpty())
        return QStringLiteral("General Templates\\");
    const QString cleaned = CleanFileName(mattType);
    if (isDeviceName(mattType) || isRelativeName(cleaned))
        return cleaned + QStringLiteral("_\\");
    return cleaned + QLatin1Char('\\');
}

bool isInPlace(const Move &move, const QString &templateRoot)
{
    return foldLetters(move.current) == foldLetters(templateRoot + move.folder + move.fileName());
}

// Works out every target before anything is copied. A template already in its
// place keeps it; a target another template of this run has taken, or that is
// the present document of a template still to be copied, gets the template's
// IDSEQ added to its name: a run never replaces a document it placed itself or
// one it has yet to copy. The same rows give the same names on a second run.
std::vector<Move> planMoves(Context &ctx, const QString &templateRoot)
{
    std::vector<Move> moves;
    QSet<QString> taken;
    QSet<QString> sources;
    for (ctx.sql.First(); !ctx.sql.Eof(); ctx.sql.Next()) {
        Move move;
        move.idseq = ctx.sql.FieldByName(QStringLiteral("IDSEQ")).AsInteger();
        move.name = ctx.sql.FieldByName(QStringLiteral("NAME")).AsString();
        move.matterType = ctx.sql.FieldByName(QStringLiteral("Matt_Type")).AsString();
        move.current = ctx.Site.DocPath + ctx.sql.FieldByName(QStringLiteral("Doc_Path")).AsString();
        move.folder = matterFolder(ctx.sql.FieldByName(QStringLiteral("Matt_Type")).AsString());
        move.stem = CleanFileName(ctx.sql.FieldByName(QStringLiteral("NAME")).AsString());
        move.extension = CleanFileName(ctx.sql.FieldByName(QStringLiteral("DOC_EXTENSION")).AsString());
        move.inPlace = isInPlace(move, templateRoot);
        if (move.inPlace)
            taken.insert(foldLetters(templateRoot + move.folder + move.fileName()));
        else
            sources.insert(foldLetters(move.current));
        moves.push_back(move);
    }
    for (Move &move : moves) {
        if (move.inPlace)
            continue;
        const QString current = foldLetters(move.current);
        const auto target = [&] { return foldLetters(templateRoot + move.folder + move.fileName()); };
        while (target() != current && (taken.contains(target()) || sources.contains(target())))
            move.stem += QLatin1Char('_') + QString::number(move.idseq);
        taken.insert(target());
        move.inPlace = target() == current;
    }
    return moves;
}

void createFolderIfMissing(Context &ctx, const QString &folder)
{
    if (!ctx.fs.DirectoryExists(NativePath(folder)))
        ctx.fs.CreateDir(NativePath(folder));
}

// Once the source has been read the message is shown, also when writing the
// target then fails.
void copyDocument(Context &ctx, const QString &source, const QString &target, const QString &message)
{
    const QByteArray bytes = ctx.fs.ReadAll(NativePath(source));
    try {
        ctx.fs.WriteAll(NativePath(target), bytes);
    } catch (...) {
        ShowResult(ctx, message);
        throw;
    }
    ShowResult(ctx, message);
}

void convertTemplate(Context &ctx, const QString &databaseName, const QString &templateRoot, const Move &move,
                     const Clock &now)
{
    const QString folder = templateRoot + move.folder;
    if (!ctx.fs.DirectoryExists(NativePath(folder))) {
        ctx.fs.CreateDir(NativePath(folder));
        ShowResult(ctx, QStringLiteral("Creating: ") + folder + QStringLiteral("..."));
    }
    if (move.inPlace)
        return;

    const QString target = folder + move.fileName();
    const QString moving = QStringLiteral("Moving: ") + move.current + QStringLiteral("...");
    AuditRow row;
    row.name = move.name;
    row.matterType = move.matterType;
    row.action = QStringLiteral("moved");
    row.oldIds << move.idseq;
    row.newId = move.idseq;
    row.oldPaths << move.current.mid(ctx.Site.DocPath.size());
    row.newPath = target.mid(ctx.Site.DocPath.size());
    if (ctx.fs.FileExists(NativePath(move.current))) {
        if (ctx.fs.FileExists(NativePath(target))) {
            const QString backup = folder + QLocale::c().toString(now(), QStringLiteral("yyyyMMdd_HHmm"));
            createFolderIfMissing(ctx, backup);
            copyDocument(ctx, target, backup + QLatin1Char('\\') + move.fileName(), moving);
        }
        copyDocument(ctx, move.current, target, moving);
    } else {
        ShowResult(ctx, move.current + QStringLiteral(" - does not exist..."));
        row.action = QStringLiteral("document missing");
    }
    RunReserveSQL(ctx,
                  QStringLiteral("UPDATE dcTemplates SET Doc_Path = '\\") +
                      DoubleQuotes(databaseName + QStringLiteral("\\Templates\\") + move.folder + move.fileName()) +
                      QStringLiteral("' WHERE IDSEQ = ") + QString::number(move.idseq));
    recordRow(ctx, row);
}

void markConverted(Context &ctx, const QString &databaseName)
{
    OpenSQL(ctx.sqlReserve, kStoreMethodSelect);
    if (ctx.sqlReserve.RecordCount() > 0) {
        RunReserveSQL(ctx, QStringLiteral("UPDATE SystemControl SET DocTemp_StoreMethod = 1"));
        return;
    }
    const QString company = databaseName.mid(2);
    if (!IsIntegerText(company))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(company));
    RunReserveSQL(ctx, QStringLiteral("INSERT INTO SystemControl (Company,DocTemp_StoreMethod) VALUES (") + company +
                           QStringLiteral(", 1)"));
}

void convertDatabase(Context &ctx, const QString &databaseName, const Clock &now)
{
    OpenSQL(ctx.sqlReserve, kStoreMethodSelect);
    if (ctx.sqlReserve.FieldByName(QStringLiteral("DocTemp_StoreMethod")).AsInteger() != 0) {
        ShowResult(ctx, QStringLiteral("Already using new template storage system."));
        return;
    }

    OpenSQL(ctx.sql, kTemplateSelect);
    if (ctx.sql.RecordCount() == 0) {
        ShowResult(ctx, QStringLiteral("No templates in table."));
    } else {
        ShowResult(ctx, QStringLiteral("Converting ") + databaseName + QStringLiteral("..."));
        const QString databaseFolder = ctx.Site.DocPath + QLatin1Char('\\') + databaseName + QLatin1Char('\\');
        const QString templateRoot = databaseFolder + QStringLiteral("Templates\\");
        createFolderIfMissing(ctx, databaseFolder);
        createFolderIfMissing(ctx, templateRoot);
        for (const Move &move : planMoves(ctx, templateRoot))
            convertTemplate(ctx, databaseName, templateRoot, move, now);
    }

    markConverted(ctx, databaseName);
    ShowResult(ctx, QStringLiteral("Conversion Complete."));
}

} // namespace

void ConvertDocPaths(Context &ctx, const QString &databaseName, const Clock &now)
{
    auditedRun(ctx, QStringLiteral("convert"), [&] { convertDatabase(ctx, databaseName, now); });
}

} // namespace u_TemplatePathConvert
