#include "site/platform/DryRunFileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString key(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void DryRunFileSystem::record(const QString &operation, const QString &path)
{
    m_operations << operation + QLatin1Char(' ') + QDir::toNativeSeparators(path);
}

bool DryRunFileSystem::fileExists(const QString &path) const
{
    const QString k = key(path);
    if (m_deletedFiles.contains(k))
        return false;
    return m_writtenFiles.contains(k) || FileSystem::fileExists(path);
}

bool DryRunFileSystem::directoryExists(const QString &path) const
{
    return m_createdFolders.contains(key(path)) || FileSystem::directoryExists(path);
}

void DryRunFileSystem::createDir(const QString &path)
{
    if (directoryExists(path))
        return;
    record(QStringLiteral("create folder"), path);
    m_createdFolders.insert(key(path));
}

bool DryRunFileSystem::createNewDir(const QString &path)
{
    if (directoryExists(path) || fileExists(path))
        return false;
    createDir(path);
    return true;
}

bool DryRunFileSystem::isWithin(const QString &root, const QString &path) const
{
    if (FileSystem::directoryExists(root) || !directoryExists(root))
        return FileSystem::isWithin(root, path);
    // A root this run only pretended to create holds no links yet.
    const QString folder = QDir::cleanPath(root) + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.size() > folder.size() && cleaned.startsWith(folder);
}

QString DryRunFileSystem::writeTemporary(const QString &target, const QByteArray &)
{
    // A name no real file has, so a later rename or delete of it touches nothing.
    const QString name =
        QFileInfo(target).absolutePath() + QStringLiteral("/.~tdx-dry-run-%1.tmp").arg(++m_temporaries);
    m_writtenFiles.insert(key(name));
    m_deletedFiles.remove(key(name));
    return name;
}

void DryRunFileSystem::rename(const QString &from, const QString &to)
{
    record(QStringLiteral("write"), to);
    m_writtenFiles.remove(key(from));
    m_deletedFiles.insert(key(from));
    m_writtenFiles.insert(key(to));
    m_deletedFiles.remove(key(to));
}

void DryRunFileSystem::writeAll(const QString &path, const QByteArray &)
{
    record(QStringLiteral("write"), path);
    m_writtenFiles.insert(key(path));
    m_deletedFiles.remove(key(path));
}

void DryRunFileSystem::hardLink(const QString &, const QString &to)
{
    record(QStringLiteral("link"), to);
    m_writtenFiles.insert(key(to));
    m_deletedFiles.remove(key(to));
}

void DryRunFileSystem::deleteFile(const QString &path)
{
    const QString k = key(path);
    // A temporary name of this run was never on the disk.
    if (!QFileInfo(path).fileName().startsWith(QLatin1String(".~tdx-dry-run-")))
        record(QStringLiteral("delete"), path);
    m_writtenFiles.remove(k);
    m_deletedFiles.insert(k);
}

void DryRunFileSystem::append(const QString &path, const QByteArray &)
{
    record(QStringLiteral("append"), path);
    m_writtenFiles.insert(key(path));
    m_deletedFiles.remove(key(path));
}

void DryRunFileSystem::truncate(const QString &path, qint64 size)
{
    record(QStringLiteral("truncate to %1").arg(size), path);
}

void DryRunFileSystem::deleteTree(const QString &path)
{
    record(QStringLiteral("delete folder"), path);
}

bool DryRunFileSystem::exchangeFolders(const QString &first, const QString &second)
{
    record(QStringLiteral("exchange with ") + second, first);
    return true;
}

void DryRunFileSystem::setReadOnly(const QString &path, bool readOnly)
{
    record(readOnly ? QStringLiteral("set read-only") : QStringLiteral("clear read-only"), path);
}

void DryRunFileSystem::flush()
{
    m_operations << QStringLiteral("flush");
}
