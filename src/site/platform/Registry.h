#pragma once

#include <QString>
#include <optional>

class FileSystem;

// String values under HKEY_LOCAL_MACHINE.
class Registry {
public:
    virtual ~Registry() = default;
    // nullopt when the key cannot be opened; empty text for a missing value,
    // also when the key holds no values at all.
    virtual std::optional<QString> readString(const QString &key, const QString &value) const = 0;
};

// The machine's registry. On Windows the native 32-bit view; elsewhere the
// file "Wrenlow Pty Ltd/Wrenlow tandrix.conf" in the first folder of
// XDG_CONFIG_DIRS (default /etc/xdg) that has it, read through the file
// system as an INI file whose section is the key's last part: the key opens
// when the section is there. A file path given here replaces that search.
class SystemRegistry : public Registry {
public:
    explicit SystemRegistry(const FileSystem &fs, QString file = {}) : m_fs(fs), m_file(std::move(file)) {}
    std::optional<QString> readString(const QString &key, const QString &value) const override;

private:
    const FileSystem &m_fs;
    QString m_file;
};
