/*
 * Puts faults and simulated kills in front of the real local file system. A typical changing
 * operation runs step(), then its fault check, then the base class, then stepped(), so a kill can
 * land just before or just after the real work. Reads and append are not counted. runAndKillAt
 * feeds SQL statements into the same counter, which gives file and database work one common
 * numbering.
 */
#include "FaultyFileSystem.h"

#include "site/Errors.h"
#include "site/db/Connection.h"

bool FaultyFileSystem::matches(const QString &path, const QString &part) const
{
    // contains() is true for an empty text, so without the isEmpty() check a fault left unset
    // would hit every path.
    return active && !part.isEmpty() && path.contains(part);
}

void FaultyFileSystem::step()
{
    // A statement hook runs only before its statement, so a kill held back for "after" that
    // statement is thrown here, as the next operation begins.
    stepped();
    // The count goes up before the comparison, so the first operation is 1 and a killAt of 0 is
    // never met. Equality lets one count kill only once.
    if (!active || ++steps != killAt)
        return;
    if (!killAfter)
        throw SimulatedKill();
    m_killDue = true;
}

void FaultyFileSystem::stepped()
{
    if (!m_killDue)
        return;
    // Cleared before the throw, so that file operations run while the stack unwinds are not killed
    // as well.
    m_killDue = false;
    throw SimulatedKill();
}

void FaultyFileSystem::createDir(const QString &path)
{
    // Counted before the fault check, so an operation that fails still takes a number. If it fails
    // while a killAfter kill is due, the FileError comes first and the kill waits for the next
    // operation.
    step();
    if (matches(path, failCreateDir))
        throw FileError(QStringLiteral("Cannot create folder \"%1\": the device is not ready").arg(path));
    LocalFileSystem::createDir(path);
    stepped();
}

bool FaultyFileSystem::createNewDir(const QString &path)
{
    step();
    if (matches(path, failCreateDir))
        throw FileError(QStringLiteral("Cannot create folder \"%1\": the device is not ready").arg(path));
    const bool created = LocalFileSystem::createNewDir(path);
    stepped();
    return created;
}

QByteArray FaultyFileSystem::readAll(const QString &path, qint64 maxBytes) const
{
    if (matches(path, unreadable))
        throw FileError(QStringLiteral("Cannot open file \"%1\": Input/output error").arg(path));
    return LocalFileSystem::readAll(path, maxBytes);
}

void FaultyFileSystem::writeAll(const QString &path, const QByteArray &bytes)
{
    step();
    if (matches(path, failWrite))
        throw FileError(QStringLiteral("Cannot create file \"%1\": the disk is full").arg(path));
    // Charged before the write, so a file that does not fit leaves nothing behind.
    take(path, bytes.size());
    LocalFileSystem::writeAll(path, bytes);
    stepped();
}

void FaultyFileSystem::append(const QString &path, const QByteArray &bytes)
{
    if (matches(path, failWrite))
        throw FileError(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(path));
    take(path, bytes.size());
    LocalFileSystem::append(path, bytes);
}

QByteArray FaultyFileSystem::readWithin(const QString &root, const QString &path) const
{
    if (matches(path, unreadable))
        throw FileError(QStringLiteral("Cannot open file \"%1\": Input/output error").arg(path));
    return LocalFileSystem::readWithin(root, path);
}

QString FaultyFileSystem::writeTemporary(const QString &target, const QByteArray &bytes)
{
    step();
    // Counts over the life of this object; runAndKillAt does not reset it. A copy failed here uses
    // up no space.
    if (active && ++m_copies == failCopyAt)
        throw FileError(QStringLiteral("Cannot write file \"%1\": Input/output error").arg(target));
    take(target, bytes.size());
    const QString written = LocalFileSystem::writeTemporary(target, bytes);
    stepped();
    return written;
}

void FaultyFileSystem::rename(const QString &from, const QString &to)
{
    step();
    if (active && failRename)
        throw FileError(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(to));
    LocalFileSystem::rename(from, to);
    stepped();
}

bool FaultyFileSystem::removeEmptyDir(const QString &path)
{
    step();
    const bool removed = LocalFileSystem::removeEmptyDir(path);
    stepped();
    return removed;
}

void FaultyFileSystem::deleteTree(const QString &path)
{
    step();
    LocalFileSystem::deleteTree(path);
    stepped();
}

bool FaultyFileSystem::exchangeFolders(const QString &first, const QString &second)
{
    // Refused before step(), so an exchange that is not supported takes no number in the count.
    if (active && noFolderExchange)
        return false;
    step();
    const bool exchanged = LocalFileSystem::exchangeFolders(first, second);
    stepped();
    return exchanged;
}

void FaultyFileSystem::deleteFile(const QString &path)
{
    step();
    if (active && failDelete)
        throw FileError(QStringLiteral("Cannot delete file \"%1\": Device or resource busy").arg(path));
    LocalFileSystem::deleteFile(path);
    stepped();
}

void FaultyFileSystem::flush()
{
    step();
    LocalFileSystem::flush();
    stepped();
}

void FaultyFileSystem::hardLink(const QString &from, const QString &to)
{
    step();
    if (active && noHardLinks)
        throw FileError(QStringLiteral("Cannot write file \"%1\": Operation not permitted").arg(to));
    LocalFileSystem::hardLink(from, to);
}

void FaultyFileSystem::take(const QString &path, qint64 size)
{
    if (!active || spaceLeft < 0)
        return;
    // A size equal to the space left still fits. With 100 bytes left, a write of 60 leaves 40; one
    // of 50 then throws and the 40 stay. Deleting files gives nothing back.
    if (size > spaceLeft)
        throw FileError(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(path));
    spaceLeft -= size;
}

// With work of five operations, killAt 3 lets two finish and throws at the third, while killAt 6
// returns false. A test can therefore raise killAt from 1 until it gets false and so stop the work
// at each point in turn.
bool runAndKillAt(FaultyFileSystem &fs, Connection &connection, int killAt, const std::function<void()> &work)
{
    fs.steps = 0;
    fs.killAt = killAt;
    connection.setStatementHook([&fs](const QString &) { fs.step(); });
    bool killed = false;
    try {
        work();
        fs.stepped(); // a kill after the last operation
    } catch (const SimulatedKill &) {
        killed = true;
    }
    // The hook holds a reference to fs, so it must not outlive this call.
    connection.setStatementHook({});
    // Reset so that a following run on the same fs, such as a recovery, is not killed.
    fs.killAt = 0;
    fs.killAfter = false;
    return killed;
}
