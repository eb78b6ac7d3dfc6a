#include "PackageFormat.h"

#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "../site/platform/Cp1252.h"

QStringList packageLines(const QByteArray &bytes)
{
    QByteArray text = bytes;
    const int eof = text.indexOf('\x1A');
    if (eof >= 0)
        text.truncate(eof);
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\r')
            continue;
        lines << fromCp1252(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << fromCp1252(text.mid(start));
    return lines;
}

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
        if (!values.at(i).isEmpty())
            line += '"' + toCp1252(values.at(i)) + '"';
    }
    return line + "\r\n";
}

QByteArray matterTypeFileText(const QString &code, const QString &description)
{
    return toCp1252(code) + "\r\n" + toCp1252(description) + "\r\n";
}

bool packageLineCarries(const QString &value)
{
    bool lossless = false;
    toCp1252(value, &lossless);
    return lossless && !value.contains(QLatin1Char('\r')) && !value.contains(QChar(0x1A));
}

bool listDialectCarries(const QString &value)
{
    return packageLineCarries(value) && !value.contains(QLatin1Char('"')) && (value.isEmpty() || !isBlank(value));
}

QByteArray templateDialectFile(const QString &header, const QStringList &values)
{
    return toCp1252(header) + "\r\n" + templateDialectLine(values);
}

QByteArray templateDialectLine(const QStringList &values)
{
    return toCp1252(values.join(QLatin1Char(','))) + "\r\n";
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
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif
    if (!product.startsWith(data, pathCase))
        return {};
    return packageFolder(ctx) + nativePath(product.mid(data.size() - 1));
}

QString packageBuildingFolder(const Context &ctx)
{
    return packageFolder(ctx) + QStringLiteral("~building");
}

QString packageReadyFolder(const Context &ctx)
{
    return packageFolder(ctx) + QStringLiteral("~ready");
}

namespace {

QString retiredFolder(const Context &ctx)
{
    return packageFolder(ctx) + QStringLiteral("~retired");
}

void deleteIfThere(Context &ctx, const QString &folder)
{
    if (ctx.fs.directoryExists(folder))
        ctx.fs.deleteTree(folder);
}

} // namespace

void settlePackageFolder(Context &ctx)
{
    const QString data = packageFolder(ctx);
    if (!ctx.fs.directoryExists(data)) {
        if (ctx.fs.directoryExists(packageReadyFolder(ctx)))
            ctx.fs.rename(packageReadyFolder(ctx), data);
        else if (ctx.fs.directoryExists(retiredFolder(ctx)))
            ctx.fs.rename(retiredFolder(ctx), data);
    }
    deleteIfThere(ctx, packageBuildingFolder(ctx));
    deleteIfThere(ctx, packageReadyFolder(ctx));
    deleteIfThere(ctx, retiredFolder(ctx));
}

void replacePackageFolder(Context &ctx)
{
    const QString data = packageFolder(ctx);
    const QString ready = packageReadyFolder(ctx);
    if (!ctx.fs.directoryExists(data)) {
        ctx.fs.rename(ready, data);
        return;
    }
    if (ctx.fs.exchangeFolders(data, ready)) {
        ctx.fs.deleteTree(ready);
        return;
    }
    ctx.fs.rename(data, retiredFolder(ctx));
    ctx.fs.rename(ready, data);
    ctx.fs.deleteTree(retiredFolder(ctx));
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
        throw SilentAbort();
    }
    ShowResult(ctx, QStringLiteral("Found: ") + shown + QStringLiteral("..."));
}

QStringList readPackageFile(const Context &ctx, const QString &fileName, bool skipHeader)
{
    const QByteArray bytes = ctx.fs.readWithin(packageFolder(ctx), packageFile(ctx, fileName));
    // A lone LF is an ordinary character inside a value, so a file written
    // with LF line ends would read as one line.
    if (bytes.contains('\n') && !bytes.contains('\r'))
        throw FileError(QStringLiteral("The package file \"Data\\%1\" ends its lines with LF alone; package files "
                                       "end their lines with CR LF.")
                            .arg(fileName));
    QStringList lines = packageLines(bytes);
    if (skipHeader && !lines.isEmpty())
        lines.removeFirst();
    return lines;
}

QString packageText(const QString &value)
{
    return isBlank(value) ? QString() : value;
}

QString packageInteger(const QString &value, const QString &whenBlank)
{
    if (isBlank(value) && !whenBlank.isEmpty())
        return whenBlank;
    if (!isIntegerText(value))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    // Only the sign and digits reach the statement.
    return trimBlanks(value);
}
