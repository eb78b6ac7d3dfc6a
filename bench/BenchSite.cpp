/*
 * Generates the benchmark's input: two list files and one RTF document per template. Everything is
 * derived from the keys 1 to n, so the same n gives the same bytes. writePackage gathers the list
 * rows in memory while it writes the documents, then writes both lists last. The names from
 * templateName tie a list row to its document on disk, and the floor code calls the same function
 * to find the documents again.
 */
#include "BenchSite.h"

#include "data/PackageFormat.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace bench {
namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray document(int key)
{
    QByteArray bytes = "{\\rtf1\\ansi Template " + QByteArray::number(key) + "\\par ";
    while (bytes.size() < kDocumentBytes)
        bytes += "The quick brown fox jumps over the lazy dog. ";
    // Leaves three bytes for the brace and the line end, so the result is exactly kDocumentBytes,
    // 30 * 1024 = 30720.
    bytes.truncate(kDocumentBytes - 3);
    return bytes + "}\r\n";
}

} // namespace

QString matterType()
{
    return QStringLiteral("BENCH");
}

QString templateName(int key)
{
    // Pads with zeros to five digits: key 7 gives Template 00007.
    return QStringLiteral("Template %1").arg(key, 5, 10, QLatin1Char('0'));
}

void writePackage(const QString &programFolder, int n)
{
    const QString data = programFolder + QStringLiteral("/Data");
    write(data + QStringLiteral("/MattType.txt"), "BENCH\r\nBenchmark matters\r\n");
    QByteArray templates;
    QByteArray fields;
    for (int key = 1; key <= n; ++key) {
        const QString name = templateName(key);
        const QString id = QString::number(key);
        templates += listDialectLine({id, QStringLiteral("Letter"), name, QStringLiteral("1"), QStringLiteral("0"),
                                      QString(), matterType(), packagePath(matterType(), name, QStringLiteral("doc")),
                                      QStringLiteral("doc"), id, QStringLiteral("0"), QStringLiteral("0")});
        for (int f = 1; f <= kMergeFieldsPerTemplate; ++f) {
            // The row starts with its template's key, which links it to the template row above.
            fields += listDialectLine({id, QStringLiteral("Field %1").arg(f), QStringLiteral("Contacts"),
                                       QStringLiteral("Client"), QStringLiteral("FIELD_%1").arg(f), QString(), id});
        }
        write(data + QStringLiteral("/Templates/BENCH/") + name + QStringLiteral(".doc"), document(key));
    }
    write(data + QStringLiteral("/dcTemplates.csv"), templates);
    write(data + QStringLiteral("/dcTemplateMergeFields.csv"), fields);
}

} // namespace bench
