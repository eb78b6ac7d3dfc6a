#include "FileSystem.h"

#include "../Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason));
}

// The bytes go to a temporary file beside the target, which then takes the
// target's name in one rename: a failure never leaves a cut file there.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("Cannot create file"), path, file.errorString());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    std::error_code error;
    if (written && file.error() == QFileDevice::NoError)
        std::filesystem::rename(part.toStdU16String(), path.toStdU16String(), error);
    if (!written || file.error() != QFileDevice::NoError || error) {
        QFile::remove(part);
        fail(QStringLiteral("Cannot write file"), path, error ? QString::fromStdString(error.message()) : reason);
    }
}

} // namespace

QString NativePath(const QString &productPath)
{
#ifdef Q_OS_WIN
    return productPath;
#else
    QString path = productPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}

bool FileSystem::FileExists(const QString &path) const
{
    return QFileInfo(path).isFile();
}

bool FileSystem::DirectoryExists(const QString &path) const
{
    return QFileInfo(path).isDir();
}

void FileSystem::CreateDir(const QString &path)
{
    if (!QDir().mkdir(path) && !DirectoryExists(path))
        fail(QStringLiteral("Cannot create folder"), path, QStringLiteral("the folder could not be created"));
}

void FileSystem::ForceDirectories(const QString &path)
{
    QString cleaned = QDir::cleanPath(path);
    if (cleaned.isEmpty() || DirectoryExists(cleaned))
        return;
    const QString parent = QFileInfo(cleaned).path();
    if (parent != cleaned)
        ForceDirectories(parent);
    CreateDir(cleaned);
}

QByteArray FileSystem::ReadAll(const QString &path, qint64 maxBytes) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file"), path, file.errorString());
    QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read file"), path, file.errorString());
    return bytes;
}

void FileSystem::WriteAll(const QString &path, const QByteArray &bytes)
{
    writeWhole(path, bytes);
}

void FileSystem::CopyFile(const QString &source, const QString &target)
{
    writeWhole(target, ReadAll(source));
}

void FileSystem::DeleteFile(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        fail(QStringLiteral("Cannot delete file"), path, file.errorString());
}

void FileSystem::SetReadOnly(const QString &path, bool readOnly)
{
    QFile::Permissions permissions = QFile::permissions(path);
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    if (readOnly)
        permissions &= ~write;
    else
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(path, permissions);
}
