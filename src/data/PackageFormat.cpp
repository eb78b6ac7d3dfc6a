#include "PackageFormat.h"

#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "../site/platform/Cp1252.h"

QStringList PackageLines(const QByteArray &bytes)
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

QStringList SplitPackageLine(const QString &line, int keep)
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

QByteArray ListDialectLine(const QStringList &values)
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

bool PackageLineCarries(const QString &value)
{
    bool lossless = false;
    toCp1252(value, &lossless);
    return lossless && !value.contains(QLatin1Char('\r')) && !value.contains(QChar(0x1A));
}

bool ListDialectCarries(const QString &value)
{
    return PackageLineCarries(value) && !value.contains(QLatin1Char('"')) && (value.isEmpty() || !IsBlank(value));
}

QByteArray TemplateDialectFile(const QString &header, const QStringList &values)
{
    return toCp1252(header) + "\r\n" + TemplateDialectLine(values);
}

QByteArray TemplateDialectLine(const QStringList &values)
{
    return toCp1252(values.join(QLatin1Char(','))) + "\r\n";
}

bool TemplateDialectCarries(const QString &value, bool blanksKept)
{
    return PackageLineCarries(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char(',')) &&
           (blanksKept || value.isEmpty() || !IsBlank(value));
}

QString CleanName(const QString &name)
{
    return CleanFileName(name);
}

QString PackagePath(const QString &matterType, const QString &name, const QString &extension)
{
    return QStringLiteral("\\Data\\Templates\\%1\\%2.%3").arg(matterType, CleanName(name), extension);
}

QString PackageFolder(const Context &ctx)
{
    return ctx.packageFolder();
}

QString PackageLocation(const Context &ctx, const QString &packagePath)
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
    return PackageFolder(ctx) + NativePath(product.mid(data.size() - 1));
}

QString PackageBuildingFolder(const Context &ctx)
{
    return PackageFolder(ctx) + QStringLiteral("~building");
}

QString PackageReadyFolder(const Context &ctx)
{
    return PackageFolder(ctx) + QStringLiteral("~ready");
}

namespace {

QString retiredFolder(const Context &ctx)
{
    return PackageFolder(ctx) + QStringLiteral("~retired");
}

void deleteIfThere(Context &ctx, const QString &folder)
{
    if (ctx.fs.DirectoryExists(folder))
        ctx.fs.DeleteTree(folder);
}

} // namespace

void SettlePackageFolder(Context &ctx)
{
    const QString data = PackageFolder(ctx);
    if (!ctx.fs.DirectoryExists(data)) {
        if (ctx.fs.DirectoryExists(PackageReadyFolder(ctx)))
            ctx.fs.Rename(PackageReadyFolder(ctx), data);
        else if (ctx.fs.DirectoryExists(retiredFolder(ctx)))
            ctx.fs.Rename(retiredFolder(ctx), data);
    }
    deleteIfThere(ctx, PackageBuildingFolder(ctx));
    deleteIfThere(ctx, PackageReadyFolder(ctx));
    deleteIfThere(ctx, retiredFolder(ctx));
}

void ReplacePackageFolder(Context &ctx)
{
    const QString data = PackageFolder(ctx);
    const QString ready = PackageReadyFolder(ctx);
    if (!ctx.fs.DirectoryExists(data)) {
        ctx.fs.Rename(ready, data);
        return;
    }
    if (ctx.fs.ExchangeFolders(data, ready)) {
        ctx.fs.DeleteTree(ready);
        return;
    }
    ctx.fs.Rename(data, retiredFolder(ctx));
    ctx.fs.Rename(ready, data);
    ctx.fs.DeleteTree(retiredFolder(ctx));
}

QString PackageFile(const Context &ctx, const QString &fileName)
{
    return PackageFolder(ctx) + NativePath(QStringLiteral("\\") + fileName);
}

void FindPackageFile(Context &ctx, const QString &fileName)
{
    const QString shown = QStringLiteral("Data\\") + fileName;
    if (!ctx.fs.FileExists(PackageFile(ctx, fileName))) {
        ShowResult(ctx, QStringLiteral("Not Found: ") + shown + QStringLiteral("..."));
        ShowResult(ctx, QStringLiteral("Import Aborted."));
        throw SilentAbort();
    }
    ShowResult(ctx, QStringLiteral("Found: ") + shown + QStringLiteral("..."));
}

QStringList ReadPackageFile(const Context &ctx, const QString &fileName, bool skipHeader)
{
    const QByteArray bytes = ctx.fs.ReadWithin(PackageFolder(ctx), PackageFile(ctx, fileName));
    // A lone LF is an ordinary character inside a value, so a file written
    // with LF line ends would read as one line.
    if (bytes.contains('\n') && !bytes.contains('\r'))
        throw FileError(QStringLiteral("The package file \"Data\\%1\" ends its lines with LF alone; package files "
                                       "end their lines with CR LF.")
                            .arg(fileName));
    QStringList lines = PackageLines(bytes);
    if (skipHeader && !lines.isEmpty())
        lines.removeFirst();
    return lines;
}

QString PackageText(const QString &value)
{
    return IsBlank(value) ? QString() : value;
}

QString PackageInteger(const QString &value, const QString &whenBlank)
{
    if (IsBlank(value) && !whenBlank.isEmpty())
        return whenBlank;
    if (!IsIntegerText(value))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    // Only the sign and digits reach the statement.
    return TrimBlanks(value);
}
