#include "data/PackageFormat.h"

#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/Cp1252.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// A value's bytes in the package. The end-of-file byte would end the reader
// there, dropping every line after it, so it is written as "?", as a
// character outside Windows-1252 is.
QByteArray packageBytes(const QString &value)
{
    QByteArray bytes = toCp1252(value);
    bytes.replace('\x1A', '?');
    return bytes;
}

} // namespace

PackageLineReader::PackageLineReader(QByteArray bytes) : m_bytes(std::move(bytes))
{
    const qsizetype eof = m_bytes.indexOf('\x1A');
    if (eof >= 0)
        m_bytes.truncate(eof);
}

QString PackageLineReader::next()
{
    const qsizetype start = m_next;
    qsizetype end = m_bytes.indexOf('\r', start);
    if (end < 0)
        end = m_bytes.size();
    m_next = end + 1;
    if (m_next < m_bytes.size() && m_bytes.at(m_next) == '\n')
        ++m_next;
    return fromCp1252(QByteArray::fromRawData(m_bytes.constData() + start, end - start));
}

QStringList packageLines(const QByteArray &bytes)
{
    QStringList lines;
    for (PackageLineReader reader(bytes); !reader.atEnd();)
        lines << reader.next();
    return lines;
}

int linesAfterEndOfFile(const QByteArray &bytes)
{
    const int eof = bytes.indexOf('\x1A');
    if (eof < 0)
        return 0;
    // The line the byte cuts short was read in part; those that begin after it not at all.
    const QByteArray rest = bytes.mid(eof + 1);
    // True when the end-of-file byte stands where a line would begin: at the start of the file, or
    // after CR or CR LF. An LF without its CR ends no line.
    const bool beginsLine =
        eof == 0 || bytes.at(eof - 1) == '\r' || (eof >= 2 && bytes.at(eof - 1) == '\n' && bytes.at(eof - 2) == '\r');
    // "A\r\n", the byte, then "B\r\nC" gives 2, as B and C are both unread. Without the first CR
    // LF, B belongs to the line cut short and only C counts, giving 1.
    int lines = beginsLine && !rest.isEmpty() ? 1 : 0;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest.at(i) != '\r')
            continue;
        if (i + 1 < rest.size() && rest.at(i + 1) == '\n')
            ++i;
        // A line end that closes the file begins no further line.
        if (i + 1 < rest.size())
            ++lines;
    }
    return lines;
}

// Returns exactly keep values: missing columns stay empty and surplus ones are dropped. With keep
// 2, the line "a,b",c,d gives a,b and c.
QStringList splitPackageLine(const QString &line, int keep)
{
    QStringList values;
    values.reserve(keep);
    for (int i = 0; i < keep; ++i)
        values << QString();
    int column = 0;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            // Quotes only switch the meaning of commas and are never stored. A doubled quote
            // switches twice and vanishes, which is why the Carries checks of both dialects refuse
            // values with quotes.
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            ++column;
        } else if (column < keep) {
            values[column] += c;
        }
    }
    return values;
}

QByteArray listDialectLine(const QStringList &values)
{
    QByteArray line;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        // An empty value gets no quotes: a, nothing and b become "a",,"b".
        if (!values.at(i).isEmpty())
            line += '"' + packageBytes(values.at(i)) + '"';
    }
    return line + "\r\n";
}

QByteArray matterTypeFileText(const QString &code, const QString &description)
{
    return packageBytes(code) + "\r\n" + packageBytes(description) + "\r\n";
}

bool packageLineCarries(const QString &value)
{
    // A CR would split the line and the end-of-file byte would be written as "?". A lone LF
    // passes, because packageLines keeps it.
    bool lossless = false;
    toCp1252(value, &lossless);
    return lossless && !value.contains(QLatin1Char('\r')) && !value.contains(QChar(0x1A));
}

bool listDialectCarries(const QString &value)
{
    // Commas are allowed, since the quotes shield them. Blanks alone are refused because
    // packageText turns them into an empty value.
    return packageLineCarries(value) && !value.contains(QLatin1Char('"')) && (value.isEmpty() || !isBlank(value));
}

QByteArray templateDialectFile(const QString &header, const QStringList &values)
{
    return packageBytes(header) + "\r\n" + templateDialectLine(values);
}

QByteArray templateDialectLine(const QStringList &values)
{
    // Nothing is quoted, so a comma inside a value would shift the later columns;
    // templateDialectCarries refuses such values.
    return packageBytes(values.join(QLatin1Char(','))) + "\r\n";
}

bool templateDialectCarries(const QString &value, bool blanksKept)
{
    return packageLineCarries(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char(',')) &&
           (blanksKept || value.isEmpty() || !isBlank(value));
}

QString cleanName(const QString &name)
{
    return CleanFileName(name);
}

QString packagePath(const QString &matterType, const QString &name, const QString &extension)
{
    // The three values are filled in at one pass, so a matter type holding "%2" stays as it is.
    // Only the name is cleaned; the other two go in as given.
    return QStringLiteral("\\Data\\Templates\\%1\\%2.%3").arg(matterType, cleanName(name), extension);
}

QString packageFolder(const Context &ctx)
{
    return ctx.packageFolder();
}

QString packageLocation(const Context &ctx, const QString &packagePath)
{
    QString product = packagePath;
    product.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString data = QStringLiteral("\\Data\\");
    if (!product.startsWith(data, kPathCase))
        return {};
    // The cut keeps the backslash after Data: \Data\Templates\X\a.doc leaves \Templates\X\a.doc to
    // follow the package folder.
    return packageFolder(ctx) + nativePath(product.mid(data.size() - 1));
}

QString packageBuildingFolder(const Context &ctx)
{
    // The suffix makes a sibling of the package folder, not a folder inside it, so the package's
    // own contents never include it.
    return packageFolder(ctx) + QStringLiteral("~building");
}

QString packageReadyFolder(const Context &ctx)
{
    return packageFolder(ctx) + QStringLiteral("~ready");
}

namespace {

QString retiredFolder(const Context &ctx)
{
    // Holds the old package between the two renames of replacePackageFolder.
    return packageFolder(ctx) + QStringLiteral("~retired");
}

bool isRealFolder(const Context &ctx, const QString &path)
{
    // A link to a folder does not count: renamed into place, it would make the package folder a
    // link, which packageFolderLinkFault reports.
    return !ctx.fs.isLink(path) && ctx.fs.directoryExists(path);
}

// Nothing stands at the package folder's name, not even a link.
bool packageFolderMissing(const Context &ctx)
{
    const QString data = packageFolder(ctx);
    return !ctx.fs.isLink(data) && !ctx.fs.directoryExists(data);
}

// What an export builds or sets aside beside the package folder.
QStringList besideFolders(const Context &ctx)
{
    return {packageBuildingFolder(ctx), packageReadyFolder(ctx), retiredFolder(ctx)};
}

// A link goes as a link: what it leads to is not the export's to remove.
// True when something was there.
bool removeLeftover(Context &ctx, const QString &path)
{
    // Links are tested first, so deleteTree is not handed one.
    if (ctx.fs.isLink(path)) {
        ctx.fs.deleteFile(path);
        return true;
    }
    if (!ctx.fs.directoryExists(path))
        return false;
    ctx.fs.deleteTree(path);
    return true;
}

// Where the file system takes no second name for a file, its bytes are copied.
void carryFile(Context &ctx, const QString &root, const QString &from, const QString &to)
{
    // With a hard link both names share one file, so removing the old package later leaves the
    // carried file. If the copy fails as well, the error goes on to carryPackage, which lists it.
    try {
        ctx.fs.hardLink(from, to);
    } catch (const FileError &) {
        ctx.fs.writeAll(to, ctx.fs.readWithin(root, from));
    }
}

} // namespace

QString packageFolderLinkFault(const Context &ctx)
{
    const QString data = packageFolder(ctx);
    if (!ctx.fs.isLink(data))
        return {};
    return QStringLiteral("The package folder \"%1\" is a link. An export replaces the package folder itself, "
                          "so give the folder that the link leads to instead.")
        .arg(QDir::toNativeSeparators(data));
}

QString settlePackageFolder(Context &ctx)
{
    const QString data = packageFolder(ctx);
    QStringList settled;
    if (packageFolderMissing(ctx)) {
        // The ready folder comes first because it is the newer package; the retired one is the
        // fallback. The building folder is never put in place, as it may be half written.
        for (const QString &whole : {packageReadyFolder(ctx), retiredFolder(ctx)}) {
            if (isRealFolder(ctx, whole)) {
                ctx.fs.rename(whole, data);
                settled << QStringLiteral("\"%1\" took the place of the missing \"%2\"")
                               .arg(QDir::toNativeSeparators(whole), QDir::toNativeSeparators(data));
                // One folder has filled the gap; the other is a leftover for the loop below.
                break;
            }
        }
    }
    // Runs after the rescue, so the only whole package is not deleted. When the package folder
    // exists, even a ready folder is removed and the old package stays.
    for (const QString &left : besideFolders(ctx)) {
        if (removeLeftover(ctx, left))
            settled << QStringLiteral("\"%1\" was removed").arg(QDir::toNativeSeparators(left));
    }
    if (settled.isEmpty())
        return {};
    return QStringLiteral("Settled what an interrupted export left: ") + settled.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

QStringList unsettledPackageFolders(const Context &ctx)
{
    // Makes the same tests as settlePackageFolder but changes nothing. The package folder itself
    // is listed only when a ready or retired folder could fill its place.
    QStringList found;
    if (packageFolderMissing(ctx) &&
        (isRealFolder(ctx, packageReadyFolder(ctx)) || isRealFolder(ctx, retiredFolder(ctx))))
        found << packageFolder(ctx);
    for (const QString &left : besideFolders(ctx)) {
        if (ctx.fs.isLink(left) || ctx.fs.directoryExists(left))
            found << left;
    }
    return found;
}

void replacePackageFolder(Context &ctx)
{
    const QString data = packageFolder(ctx);
    const QString ready = packageReadyFolder(ctx);
    if (packageFolderMissing(ctx)) {
        ctx.fs.rename(ready, data);
        return;
    }
    // After the exchange the ready name holds the old package, so that is what gets removed. The
    // package folder's name is never vacant on this path.
    if (ctx.fs.exchangeFolders(data, ready)) {
        removeLeftover(ctx, ready);
        return;
    }
    // Without an exchange, two renames leave a moment with no package folder. A run stopped there
    // leaves both the ready and the retired folder, and settlePackageFolder then picks the ready
    // one.
    ctx.fs.rename(data, retiredFolder(ctx));
    ctx.fs.rename(ready, data);
    removeLeftover(ctx, retiredFolder(ctx));
}

QStringList carryPackage(Context &ctx, const QString &to)
{
    // Call this once the new package's own files are in the target: what already stands there
    // wins, and only files it lacks are carried over.
    const QString from = packageFolder(ctx);
    if (!isRealFolder(ctx, from))
        return {};
    QStringList notCarried;
    const QDir source(from);
    // Links are left behind, as a package never holds one of its own.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(path);
        const QString target = to + QLatin1Char('/') + relative;
        if (info.isSymLink())
            continue;
        // Errors are caught for each entry, so one unreadable file costs a line in the result and
        // not the rest of the package.
        try {
            if (info.isDir()) {
                ctx.fs.createMissingDir(target);
            } else if (info.isFile() && !ctx.fs.fileExists(target) && !ctx.fs.directoryExists(target)) {
                carryFile(ctx, from, path, target);
            }
        } catch (const FileError &e) {
            notCarried << QStringLiteral("Not carried into the new package: Data\\%1 (%2)")
                              .arg(QDir::toNativeSeparators(relative), e.text());
        }
    }
    return notCarried;
}

QString packageFile(const Context &ctx, const QString &fileName)
{
    return packageFolder(ctx) + nativePath(QStringLiteral("\\") + fileName);
}

void findPackageFile(Context &ctx, const QString &fileName)
{
    const QString shown = QStringLiteral("Data\\") + fileName;
    if (!ctx.fs.fileExists(packageFile(ctx, fileName))) {
        ShowResult(ctx, QStringLiteral("Not Found: ") + shown + QStringLiteral("..."));
        ShowResult(ctx, QStringLiteral("Import Aborted."));
        // The results already tell the user why, so the exception carries no message.
        throw SilentAbort();
    }
    ShowResult(ctx, QStringLiteral("Found: ") + shown + QStringLiteral("..."));
}

PackageLineReader openPackageFile(Context &ctx, const QString &fileName, bool skipHeader)
{
    const QByteArray bytes = ctx.fs.readWithin(packageFolder(ctx), packageFile(ctx, fileName));
    // A lone LF is an ordinary character inside a value, so a file written
    // with LF line ends would read as one line.
    if (bytes.contains('\n') && !bytes.contains('\r'))
        throw FileError(QStringLiteral("The package file \"Data\\%1\" ends its lines with LF alone; package files "
                                       "end their lines with CR LF.")
                            .arg(fileName));
    const int unread = linesAfterEndOfFile(bytes);
    if (unread > 0)
        ShowResult(ctx, QStringLiteral("Data\\%1: %2 line(s) after the end-of-file character (Ctrl+Z) were not read.")
                            .arg(fileName)
                            .arg(unread));
    PackageLineReader lines(bytes);
    if (skipHeader && !lines.atEnd())
        lines.next();
    return lines;
}

QStringList readPackageFile(Context &ctx, const QString &fileName, bool skipHeader)
{
    QStringList lines;
    for (PackageLineReader reader = openPackageFile(ctx, fileName, skipHeader); !reader.atEnd();)
        lines << reader.next();
    return lines;
}

QString packageText(const QString &value)
{
    // Only a value of nothing but blanks is changed; blanks around other text stay.
    return isBlank(value) ? QString() : value;
}

QString packageInteger(const QString &value, const QString &whenBlank)
{
    // The substitute is returned as given, without the integer check. When it is empty, a blank
    // value goes on to that check like any other.
    if (isBlank(value) && !whenBlank.isEmpty())
        return whenBlank;
    if (!isIntegerText(value))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    // Only the sign and digits reach the statement.
    return trimBlanks(value);
}
