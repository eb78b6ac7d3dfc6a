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

bool ListDialectCarries(const QString &value)
{
    bool lossless = false;
    toCp1252(value, &lossless);
    return lossless && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QChar(0x1A));
}

QByteArray TemplateDialectFile(const QString &header, const QStringList &values)
{
    return toCp1252(header) + "\r\n" + TemplateDialectLine(values);
}

QByteArray TemplateDialectLine(const QStringList &values)
{
    return toCp1252(values.join(QLatin1Char(','))) + "\r\n";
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
    return NativePath(GetProgramFolder(ctx) + QStringLiteral("\\Data"));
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
