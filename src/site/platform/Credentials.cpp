#include "Credentials.h"

#include "Cp1252.h"
#include "FileSystem.h"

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

} // namespace

LoginRecord ParseLoginRecord(const QByteArray &bytes)
{
    if (bytes.size() < kRecordSize)
        return {};
    return {shortString(bytes, kUserNameOffset), shortString(bytes, kPasswordOffset)};
}

LoginRecord ReadLoginRecord(FileSystem &fs, const QString &path)
{
    fs.SetReadOnly(path, false);
    const QByteArray bytes = fs.ReadAll(path, kRecordSize);
    fs.SetReadOnly(path, true);
    return ParseLoginRecord(bytes);
}
