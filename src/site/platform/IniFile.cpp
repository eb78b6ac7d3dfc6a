#include "IniFile.h"

#include "Cp1252.h"

#include <QFile>

namespace {

QString trimBlanks(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && (text.at(begin) == QLatin1Char(' ') || text.at(begin) == QLatin1Char('\t')))
        ++begin;
    while (end > begin && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t') ||
                           text.at(end - 1) == QLatin1Char('\r')))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString ReadIniStringFrom(const QByteArray &content, const QString &section, const QString &key)
{
    const QString text = fromCp1252(content);
    bool inSection = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = trimBlanks(rawLine);
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            const QString name = trimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || trimBlanks(line.left(eq)).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = trimBlanks(line.mid(eq + 1));
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString ReadIniString(const QString &path, const QString &section, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadIniStringFrom(file.readAll(), section, key);
}
