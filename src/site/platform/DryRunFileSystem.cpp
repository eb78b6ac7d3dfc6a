/*
 * Plays through file operations without changing the disk. Writes go into maps of files and
 * folders in memory, and deletions are only remembered; each query looks at the memory first, then
 * at the deletions, and last at the real disk. Operations are also logged in the order they
 * happen, after their checks have passed. An operation that cannot be played through raises an
 * error, so the plan stops instead of going on from a wrong state.
 */
#include "site/platform/DryRunFileSystem.h"

#include "site/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The longest name and path the disk takes, in bytes.
constexpr int kNameMax = 255;
constexpr int kPathMax = 4095;

const QLatin1String kTemporaryPrefix(".~tdx-dry-run-");

// One spelling for each path: absolute, with forward slashes and without "." or "..". Every lookup
// in the maps must go through it, or a file could be written under one spelling and missed under
// another. Links are not resolved.
QString key(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isUnder(const QString &key, const QString &folder)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return key == folder || key.startsWith(folder + QLatin1Char('/'));
}

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void notModelled(const QString &what, const QString &path)
{
    // Raised as Error, not as FileError: the limit is the plan's, not a failure of the disk.
    throw Error(QStringLiteral("A plan cannot foresee %1 \"%2\".").arg(what, QDir::toNativeSeparators(path)));
}

QStringList sorted(QStringList list)
{
    for (QString &path : list)
        path = QDir::toNativeSeparators(path);
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void DryRunFileSystem::record(const QString &operation, const QString &path)
{
    m_operations << operation + QLatin1Char(' ') + QDir::toNativeSeparators(path);
}

bool DryRunFileSystem::gone(const QString &key) const
{
    // Speaks only for what the disk holds. A deleted tree stays in the list even when its folder
    // is created again, so that its old files do not reappear; callers therefore look in m_files
    // and m_folders first.
    return m_deleted.contains(key) || std::any_of(m_deletedTrees.begin(), m_deletedTrees.end(),
                                                  [&key](const QString &tree) { return isUnder(key, tree); });
}

QStringList DryRunFileSystem::writtenFiles() const
{
    QStringList files;
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        // A temporary file not yet renamed is no result of the plan and is left out.
        if (!QFileInfo(it.key()).fileName().startsWith(kTemporaryPrefix))
            files << it.key();
    }
    return sorted(files);
}

QStringList DryRunFileSystem::deletedFiles() const
{
    return sorted(m_deleted.values() + m_deletedTrees);
}

QStringList DryRunFileSystem::createdFolders() const
{
    return sorted(m_folders.values());
}

bool DryRunFileSystem::fileExists(const QString &path) const
{
    const QString k = key(path);
    // Must come before the test for deletion: a file written into a folder that was deleted and
    // created again exists, though its path is still below a deleted tree.
    if (m_files.contains(k))
        return true;
    if (gone(k) || m_folders.contains(k))
        return false;
    return m_disk.fileExists(path);
}

bool DryRunFileSystem::directoryExists(const QString &path) const
{
    const QString k = key(path);
    if (m_folders.contains(k))
        return true;
    if (gone(k) || m_files.contains(k))
        return false;
    return m_disk.directoryExists(path);
}

void DryRunFileSystem::checkWritable(const QString &what, const QString &path) const
{
    const QString k = key(path);
    // The limits count encoded bytes, not characters: in UTF-8 a name of 200 é takes 400 bytes and
    // is refused.
    if (QFile::encodeName(QFileInfo(k).fileName()).size() > kNameMax || QFile::encodeName(k).size() > kPathMax)
        fail(what, path, QStringLiteral("File name too long"));
    // A parent folder created only in the plan counts as existing. Parents are not created along
    // the way, so they must be created first.
    if (!directoryExists(QFileInfo(k).path()))
        fail(what, path, QStringLiteral("No such file or directory"));
}

void DryRunFileSystem::createDir(const QString &path)
{
    if (directoryExists(path))
        return;
    // A link whose target is missing is neither file nor folder, but it still occupies the name.
    if (fileExists(path) || isLink(path))
        fail(QStringLiteral("Cannot create folder"), path, QStringLiteral("a file of that name is in the way"));
    checkWritable(QStringLiteral("Cannot create folder"), path);
    record(QStringLiteral("create folder"), path);
    m_folders.insert(key(path));
}

bool DryRunFileSystem::createNewDir(const QString &path)
{
    // Has to be asked first, because createDir accepts an existing folder silently and the caller
    // could not tell who made it.
    if (directoryExists(path) || fileExists(path) || isLink(path))
        return false;
    createDir(path);
    return true;
}

QByteArray DryRunFileSystem::readAll(const QString &path, qint64 maxBytes) const
{
    const QString k = key(path);
    // A negative maxBytes means the whole file.
    if (m_files.contains(k))
        return maxBytes < 0 ? m_files.value(k) : m_files.value(k).left(maxBytes);
    if (gone(k) || m_folders.contains(k))
        fail(QStringLiteral("Cannot open file"), path, QStringLiteral("No such file or directory"));
    return m_disk.readAll(path, maxBytes);
}

QByteArray DryRunFileSystem::readWithin(const QString &root, const QString &path) const
{
    const QString k = key(path);
    // A path the plan has not touched goes to the disk, which checks the place and reads in one
    // call. The others are checked here and then read from memory, or refused as missing.
    if (!m_files.contains(k) && !gone(k) && !m_folders.contains(k))
        return m_disk.readWithin(root, path);
    if (!isWithin(root, path))
        fail(QStringLiteral("Cannot open file"), path,
             QStringLiteral("it lies outside \"%1\"").arg(QDir::toNativeSeparators(root)));
    return readAll(path);
}

bool DryRunFileSystem::isWithin(const QString &root, const QString &path) const
{
    // The disk decides for a root that it holds, and also for one that exists nowhere. Only a root
    // that the plan created is compared by its text.
    if (m_disk.directoryExists(root) || !directoryExists(root))
        return m_disk.isWithin(root, path);
    // A root this run only pretended to create holds no links yet.
    const QString folder = QDir::cleanPath(root) + QLatin1Char('/');
    // Cleaned first, so "/r/a/../../x" becomes "/x" and does not pass as inside "/r". The root
    // itself does not count as within.
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.size() > folder.size() && cleaned.startsWith(folder);
}

QString DryRunFileSystem::resolvedPath(const QString &path) const
{
    return m_disk.resolvedPath(path);
}

void DryRunFileSystem::put(const QString &path, const QByteArray &bytes)
{
    const QString k = key(path);
    m_files.insert(k, bytes);
    // A file deleted and then written again is listed as written only. Nothing is logged here;
    // that is left to the callers, and writeTemporary leaves it out on purpose of the later
    // rename.
    m_deleted.remove(k);
}

QByteArray DryRunFileSystem::contentOf(const QString &path) const
{
    return readAll(path);
}

QString DryRunFileSystem::writeTemporary(const QString &target, const QByteArray &bytes)
{
    // The target is checked, not the temporary name, so a target that cannot be written fails
    // before the write, not at the rename.
    checkWritable(QStringLiteral("Cannot write file"), target);
    // A name no real file has, so a later rename or delete of it touches nothing.
    const QString name = QFileInfo(target).absolutePath() + QLatin1Char('/') + kTemporaryPrefix +
                         QStringLiteral("%1.tmp").arg(++m_temporaries);
    put(name, bytes);
    return name;
}

void DryRunFileSystem::rename(const QString &from, const QString &to)
{
    if (directoryExists(from))
        notModelled(QStringLiteral("moving the folder"), from);
    if (directoryExists(to))
        fail(QStringLiteral("Cannot write file"), to, QStringLiteral("Is a directory"));
    checkWritable(QStringLiteral("Cannot write file"), to);
    // Read before the source is removed; a missing source raises here, with nothing changed yet.
    const QByteArray bytes = contentOf(from);
    const QString k = key(from);
    m_files.remove(k);
    // Only a source that the disk holds counts as deleted. A temporary file just disappears, so
    // writing it and renaming it shows up as a single "write".
    if (m_disk.fileExists(from) || m_disk.isLink(from))
        m_deleted.insert(k);
    // Comes after the deletion is noted, so a file renamed to its own name ends as written and not
    // as deleted.
    put(to, bytes);
    record(QStringLiteral("write"), to);
}

void DryRunFileSystem::writeAll(const QString &path, const QByteArray &bytes)
{
    if (directoryExists(path))
        fail(QStringLiteral("Cannot write file"), path, QStringLiteral("it is not a regular file"));
    checkWritable(QStringLiteral("Cannot write file"), path);
    put(path, bytes);
    record(QStringLiteral("write"), path);
}

void DryRunFileSystem::append(const QString &path, const QByteArray &bytes)
{
    if (directoryExists(path))
        fail(QStringLiteral("Cannot write file"), path, QStringLiteral("it is not a regular file"));
    checkWritable(QStringLiteral("Cannot write file"), path);
    // Appended in place: a record written line by line must not cost a copy
    // of the whole file per line.
    const auto modelled = m_files.find(key(path));
    // The first append to a disk file reads its content into memory; later ones find it there and
    // only add to it.
    if (modelled != m_files.end())
        modelled->append(bytes);
    else
        put(path, (fileExists(path) ? contentOf(path) : QByteArray()) + bytes);
    record(QStringLiteral("append"), path);
}

void DryRunFileSystem::truncate(const QString &path, qint64 size)
{
    // contentOf raises for a missing file before anything is stored or logged.
    put(path, contentOf(path).left(size));
    record(QStringLiteral("truncate to %1").arg(size), path);
}

void DryRunFileSystem::deleteFile(const QString &path)
{
    if (!fileExists(path) && !isLink(path))
        fail(QStringLiteral("Cannot delete file"), path, QStringLiteral("No such file or directory"));
    const QString k = key(path);
    m_files.remove(k);
    // A temporary name of this run was never on the disk.
    if (m_disk.fileExists(path) || m_disk.isLink(path)) {
        // Needed for a disk file even if the plan had rewritten it: with its entry in m_files
        // gone, the old content would show through again.
        m_deleted.insert(k);
        record(QStringLiteral("delete"), path);
    }
}

bool DryRunFileSystem::isLink(const QString &path) const
{
    const QString k = key(path);
    // Whatever the plan wrote is a plain file or folder, even where the disk has a link of that
    // name.
    if (m_files.contains(k) || m_folders.contains(k) || gone(k))
        return false;
    return m_disk.isLink(path);
}

void DryRunFileSystem::hardLink(const QString &from, const QString &to)
{
    // Unlike rename and writeAll, a link never replaces an existing file.
    if (fileExists(to) || directoryExists(to))
        fail(QStringLiteral("Cannot write file"), to, QStringLiteral("File exists"));
    checkWritable(QStringLiteral("Cannot write file"), to);
    put(to, contentOf(from));
    record(QStringLiteral("link"), to);
}

bool DryRunFileSystem::isRegularFileWithin(const QString &root, const QString &path) const
{
    const QString k = key(path);
    // A file in memory is always a regular one, so only its place is left to check.
    if (m_files.contains(k))
        return isWithin(root, path);
    if (gone(k) || m_folders.contains(k))
        return false;
    return m_disk.isRegularFileWithin(root, path);
}

QStringList DryRunFileSystem::filesBelow(const QString &folder, const QString &nameFilter) const
{
    const QString top = key(folder);
    if (!directoryExists(folder))
        return {};
    QStringList files;
    for (const QString &file : m_disk.filesBelow(folder, nameFilter)) {
        // A disk file that the plan has rewritten is skipped here, since the loop below adds it;
        // otherwise it would be listed twice.
        if (!gone(key(file)) && !m_files.contains(key(file)))
            files << file;
    }
    // The converted pattern is anchored, so it must match the whole file name: "*.txt" does not
    // take "a.txt.bak".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(nameFilter));
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (isUnder(it.key(), top) && it.key() != top && pattern.match(QFileInfo(it.key()).fileName()).hasMatch())
            files << QDir::toNativeSeparators(it.key());
    }
    return files;
}

bool DryRunFileSystem::removeEmptyDir(const QString &path)
{
    notModelled(QStringLiteral("the removal of the folder"), path);
}

void DryRunFileSystem::deleteTree(const QString &path)
{
    const QString k = key(path);
    if (m_disk.directoryExists(path) || m_disk.isLink(path))
        record(QStringLiteral("delete folder"), path);
    // The entries in memory must go as well: lookups ask them before the deletions, so files left
    // here would outlive their folder. erase returns the next position, which keeps the loop
    // valid.
    for (auto it = m_files.begin(); it != m_files.end();)
        it = isUnder(it.key(), k) ? m_files.erase(it) : std::next(it);
    for (auto it = m_folders.begin(); it != m_folders.end();)
        it = isUnder(*it, k) ? m_folders.erase(it) : std::next(it);
    // A folder that existed only in the plan is forgotten without a trace, and a missing one
    // raises nothing.
    if (m_disk.directoryExists(path) || m_disk.isLink(path))
        m_deletedTrees << k;
}

bool DryRunFileSystem::exchangeFolders(const QString &first, const QString &)
{
    // Never returns, so no result is needed.
    notModelled(QStringLiteral("exchanging the folder"), first);
}

// Nothing reads an attribute back through the file system: recording it is all
// there is to model.
void DryRunFileSystem::setReadOnly(const QString &path, bool readOnly)
{
    if (!fileExists(path) && !directoryExists(path))
        fail(QStringLiteral("Cannot change file"), path, QStringLiteral("No such file or directory"));
    record(readOnly ? QStringLiteral("set read-only") : QStringLiteral("clear read-only"), path);
}

void DryRunFileSystem::flush()
{
    // Logged without a path; its position shows which operations came before it.
    m_operations << QStringLiteral("flush");
}
