#include "FaultyFileSystem.h"

#include "site/Errors.h"
#include "site/db/Connection.h"

bool FaultyFileSystem::matches(const QString &path, const QString &part) const
{
    return active && !part.isEmpty() && path.contains(part);
}

void FaultyFileSystem::Step()
{
    if (active && ++steps == killAt)
        throw SimulatedKill();
}

void FaultyFileSystem::CreateDir(const QString &path)
{
    Step();
    if (matches(path, failCreateDir))
        throw FileError(QStringLiteral("Cannot create folder \"%1\": the device is not ready").arg(path));
    FileSystem::CreateDir(path);
}

QByteArray FaultyFileSystem::ReadAll(const QString &path, qint64 maxBytes) const
{
    if (matches(path, unreadable))
        throw FileError(QStringLiteral("Cannot open file \"%1\": Input/output error").arg(path));
    return FileSystem::ReadAll(path, maxBytes);
}

void FaultyFileSystem::WriteAll(const QString &path, const QByteArray &bytes)
{
    Step();
    if (matches(path, failWrite))
        throw FileError(QStringLiteral("Cannot create file \"%1\": the disk is full").arg(path));
    take(path, bytes.size());
    FileSystem::WriteAll(path, bytes);
}

void FaultyFileSystem::Append(const QString &path, const QByteArray &bytes)
{
    if (matches(path, failWrite))
        throw FileError(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(path));
    take(path, bytes.size());
    FileSystem::Append(path, bytes);
}

QByteArray FaultyFileSystem::ReadWithin(const QString &root, const QString &path) const
{
    if (matches(path, unreadable))
        throw FileError(QStringLiteral("Cannot open file \"%1\": Input/output error").arg(path));
    return FileSystem::ReadWithin(root, path);
}

QString FaultyFileSystem::WriteTemporary(const QString &target, const QByteArray &bytes)
{
    Step();
    if (active && ++m_copies == failCopyAt)
        throw FileError(QStringLiteral("Cannot write file \"%1\": Input/output error").arg(target));
    take(target, bytes.size());
    return FileSystem::WriteTemporary(target, bytes);
}

void FaultyFileSystem::Rename(const QString &from, const QString &to)
{
    Step();
    FileSystem::Rename(from, to);
}

void FaultyFileSystem::DeleteTree(const QString &path)
{
    Step();
    FileSystem::DeleteTree(path);
}

bool FaultyFileSystem::ExchangeFolders(const QString &first, const QString &second)
{
    if (active && noFolderExchange)
        return false;
    Step();
    return FileSystem::ExchangeFolders(first, second);
}

void FaultyFileSystem::DeleteFile(const QString &path)
{
    Step();
    if (active && failDelete)
        throw FileError(QStringLiteral("Cannot delete file \"%1\": Device or resource busy").arg(path));
    FileSystem::DeleteFile(path);
}

void FaultyFileSystem::take(const QString &path, qint64 size)
{
    if (!active || spaceLeft < 0)
        return;
    if (size > spaceLeft)
        throw FileError(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(path));
    spaceLeft -= size;
}

bool RunKilledAt(FaultyFileSystem &fs, Connection &connection, int killAt, const std::function<void()> &work)
{
    fs.steps = 0;
    fs.killAt = killAt;
    connection.SetStatementHook([&fs](const QString &) { fs.Step(); });
    bool killed = false;
    try {
        work();
    } catch (const SimulatedKill &) {
        killed = true;
    }
    connection.SetStatementHook({});
    fs.killAt = 0;
    return killed;
}
