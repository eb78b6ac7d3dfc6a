#include "Registry.h"

#include "IniFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

std::optional<QString> SystemRegistry::ReadString(const QString &key, const QString &value) const
{
#ifdef Q_OS_WIN
    if (m_file.isEmpty()) {
        QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\") + key, QSettings::Registry32Format);
        if (settings.allKeys().isEmpty() && settings.childGroups().isEmpty())
            return std::nullopt;
        return settings.value(value).toString();
    }
#endif
    QString file = m_file;
    if (file.isEmpty()) {
        QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        if (dirs.isEmpty())
            dirs = QStringLiteral("/etc/xdg");
        for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString candidate = dir + QStringLiteral("/Wrenlow Pty Ltd/Wrenlow tandrix.conf");
            if (QFileInfo(candidate).isFile()) {
                file = candidate;
                break;
            }
        }
    }
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return std::nullopt;
    const QString section = key.section(QLatin1Char('\\'), -1);
    return ReadIniString(file, section, value);
}
