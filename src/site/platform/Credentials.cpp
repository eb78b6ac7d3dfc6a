#include "site/platform/Credentials.h"

#include "site/platform/Cp1252.h"
#include "site/platform/FileSystem.h"

#ifdef Q_OS_WIN
#include <QDir>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace {

constexpr int kRecordSize = 553;
constexpr int kUserNameOffset = 202;
constexpr int kPasswordOffset = 303;
constexpr int kMaxLength = 100;

QString shortString(const QByteArray &record, int offset)
{
    const int length = qMin(int(static_cast<unsigned char>(record.at(offset))), kMaxLength);
    return fromCp1252(record.mid(offset + 1, length));
}

// Normal for the read, then as the product keeps the file. Failures are
// ignored: the login was read either way.
void setAttributes(FileSystem &fs, const QString &path, bool asTheProductKeepsIt)
{
    fs.setReadOnly(path, asTheProductKeepsIt);
#ifdef Q_OS_WIN
    // The product's mask 0x3F also holds the directory and volume-label
    // bits, which a plain file cannot carry; only the other four are set.
    const DWORD attributes = asTheProductKeepsIt ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                                 : FILE_ATTRIBUTE_NORMAL;
    const QString native = QDir::toNativeSeparators(path);
    SetFileAttributesW(reinterpret_cast<LPCWSTR>(native.utf16()), attributes);
#endif
}

} // namespace

LoginRecord parseLoginRecord(const QByteArray &bytes)
{
    if (bytes.size() < kRecordSize)
        return {};
    return {shortString(bytes, kUserNameOffset), shortString(bytes, kPasswordOffset)};
}

LoginRecord ReadLoginRecord(FileSystem &fs, const QString &path)
{
    setAttributes(fs, path, false);
    const QByteArray bytes = fs.readAll(path, kRecordSize);
    setAttributes(fs, path, true);
    return parseLoginRecord(bytes);
}
