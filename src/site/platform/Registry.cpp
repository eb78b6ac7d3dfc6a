/*
 * Reads one string value of a machine-wide key, by one of two routes. On Windows, without a file
 * of its own, it asks the native registry; otherwise it picks an INI file, reads it whole through
 * the FileSystem and looks up section and value in that content. Both routes keep nullopt for a
 * key that does not open.
 */
#include "site/platform/Registry.h"

#include "site/Errors.h"
#include "site/platform/FileSystem.h"
#include "site/platform/IniFile.h"

#include <QStringList>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <vector>
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The product is a 32-bit program: its key lives in the 32-bit view.
std::optional<QString> readNative(const QString &key, const QString &value)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.utf16()), 0, KEY_READ | KEY_WOW64_32KEY,
                      &handle) != ERROR_SUCCESS)
        return std::nullopt;
    QString text;
    const auto name = reinterpret_cast<LPCWSTR>(value.utf16());
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and learns just type and size. A value of another type
    // leaves the text null, as a missing one does.
    if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // One more character than stored: the stored text need not end in a NUL.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        // The spare character is not offered, so its zero stays: 10 stored bytes make a buffer of
        // 6 characters, of which 10 bytes may be filled.
        DWORD bytes = DWORD((buffer.size() - 1) * sizeof(wchar_t));
        if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) ==
            ERROR_SUCCESS)
            text = QString::fromWCharArray(buffer.data());
    }
    RegCloseKey(handle);
    return text;
}
#endif

} // namespace

std::optional<QString> SystemRegistry::readString(const QString &key, const QString &value) const
{
#ifdef Q_OS_WIN
    if (m_file.isEmpty())
        return readNative(key, value);
#endif
    QString file = m_file;
    if (file.isEmpty()) {
        QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        if (dirs.isEmpty())
            dirs = QStringLiteral("/etc/xdg");
        for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString candidate = dir + QStringLiteral("/Wrenlow Pty Ltd/Wrenlow tandrix.conf");
            if (m_fs.fileExists(candidate)) {
                file = candidate;
                break;
            }
        }
    }
    QByteArray content;
    try {
        content = readIniFile(m_fs, file);
    } catch (const FileError &) {
        // A key that cannot be read does not open.
        return std::nullopt;
    }
    const QString section = key.section(QLatin1Char('\\'), -1);
    // With no file found the path is still empty, and the key counts as not opened even if the
    // read above returned.
    if (file.isEmpty() || !hasIniSection(content, section))
        return std::nullopt;
    return readIniStringFrom(content, section, value);
}
