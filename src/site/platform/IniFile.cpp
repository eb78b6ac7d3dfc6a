/*
 * Looks up values in INI text. The bytes are decoded from Windows-1252 and cut into trimmed lines,
 * which are scanned from the top while the current section is tracked. The calls that take a path
 * only fetch the bytes through FileSystem and hand them to that scan. Nothing is cached, so each
 * lookup reads and parses again.
 */
#include "site/platform/IniFile.h"

#include "site/platform/Cp1252.h"
#include "site/platform/FileSystem.h"

#include <QStringList>
#include <optional>

namespace {

QString trimSpacesAndTabs(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && (text.at(begin) == QLatin1Char(' ') || text.at(begin) == QLatin1Char('\t')))
        ++begin;
    // Splitting at line feeds leaves the carriage return of a CRLF ending here.
    while (end > begin && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t') ||
                           text.at(end - 1) == QLatin1Char('\r')))
        --end;
    return text.mid(begin, end - begin);
}

// The name of a section header line, or nothing for any other line.
std::optional<QString> sectionName(const QString &line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = line.indexOf(QLatin1Char(']'));
    // In "[Main]" close is 5, so 4 characters are taken; without a bracket, -1 takes the rest of
    // the line.
    return trimSpacesAndTabs(line.mid(1, close < 0 ? -1 : close - 1));
}

QStringList trimmedLines(const QByteArray &content)
{
    QStringList lines = fromCp1252(content).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = trimSpacesAndTabs(line);
    return lines;
}

} // namespace

QString readIniStringFrom(const QByteArray &content, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &line : trimmedLines(content)) {
        if (const auto name = sectionName(line)) {
            // A later section of the same name is never read.
            if (inSection)
                return {};
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Only the first equals sign separates, so "a=b=c" gives key a the value b=c.
        if (eq < 0 || trimSpacesAndTabs(line.left(eq)).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = trimSpacesAndTabs(line.mid(eq + 1));
        // The size test keeps a lone quote, which is its own front and back, as the value. Blanks
        // inside the quotes survive, since trimming came first.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    // Callers cannot tell a missing key from an empty value.
    return {};
}

bool hasIniSection(const QByteArray &content, const QString &section)
{
    for (const QString &line : trimmedLines(content)) {
        const auto name = sectionName(line);
        if (name && name->compare(section, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray readIniFile(const FileSystem &fs, const QString &path)
{
    // A missing file reads as empty; a FIFO or a device is refused by the read.
    if (!fs.fileExists(path))
        return {};
    return fs.readAll(path);
}

QString readIniString(const FileSystem &fs, const QString &path, const QString &section, const QString &key)
{
    return readIniStringFrom(readIniFile(fs, path), section, key);
}
