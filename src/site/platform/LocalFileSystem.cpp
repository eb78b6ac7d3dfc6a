#include "site/platform/LocalFileSystem.h"

#include "site/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString failureText(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason);
}

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw FileError(failureText(what, path, reason));
}

[[noreturn]] void failNotRegular(const QString &path, const QString &what = QStringLiteral("Cannot read file"))
{
    throw NotRegularFileError(failureText(what, path, QStringLiteral("it is not a regular file")));
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString outside(const QString &root)
{
    return QStringLiteral("it lies outside \"%1\"").arg(QDir::toNativeSeparators(root));
}

// A resolved path lies strictly below a resolved root.
bool isBelow(const QString &resolved, const QString &resolvedRoot)
{
    if (resolved.isEmpty() || resolvedRoot.isEmpty())
        return false;
    const QString prefix = resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot : resolvedRoot + QLatin1Char('/');
    return resolved.size() > prefix.size() && resolved.startsWith(prefix, kPathCase);
}

std::filesystem::path toStdPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromStdPath(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

#ifdef Q_OS_LINUX
// Where an open descriptor's file lies, whatever name led to it; empty where
// the system does not say.
QString descriptorPath(int fd)
{
    char resolved[PATH_MAX];
    const ssize_t size =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), resolved, sizeof resolved);
    return size > 0 && size < ssize_t(sizeof resolved) ? QFile::decodeName(QByteArray(resolved, size)) : QString();
}
#endif

// The path with every link resolved, as the system reaches it; empty when
// a step is missing or links loop.
QString canonical(const QString &path)
{
#ifdef Q_OS_LINUX
    // One open of the name alone, which neither blocks nor reads: the
    // descriptor tells where it arrived, where realpath asks once per step.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    const QString resolved = descriptorPath(fd);
    ::close(fd);
    if (!resolved.isEmpty())
        return resolved;
#endif
#ifdef Q_OS_UNIX
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    return real ? QFile::decodeName(real.get()) : QString();
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

// As many links as the system follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// The path as the system resolves it: step by step, a link followed (its
// target resolved in turn) before a ".." after it takes back a step. Steps
// that do not exist are taken as written. Empty when links loop.
QString resolveSteps(const QString &path)
{
    // Where every step exists the system's own answer is the same, and far
    // cheaper than asking step by step.
    if (QString real = canonical(path); !real.isEmpty())
        return real;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(toStdPath(path), error);
    if (error)
        return {};
    fs::path resolved = absolute.root_path();
    const fs::path given = absolute.relative_path();
    // Steps still to take, the next one last.
    std::vector<fs::path> steps(given.begin(), given.end());
    std::reverse(steps.begin(), steps.end());
    int links = 0;
    while (!steps.empty()) {
        const fs::path step = steps.back();
        steps.pop_back();
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path next = resolved / step;
        if (!fs::is_symlink(fs::symlink_status(next, error))) {
            resolved = next;
            continue;
        }
        const fs::path target = fs::read_symlink(next, error);
        if (error || ++links > kMaxLinks)
            return {};
        if (target.has_root_path())
            resolved = target.root_path();
        const fs::path relative = target.relative_path();
        steps.insert(steps.end(), std::make_reverse_iterator(relative.end()),
                     std::make_reverse_iterator(relative.begin()));
    }
    return fromStdPath(resolved);
}

QString temporaryName(const QString &target)
{
    // Short and fixed in length, so a long target name still has room for it.
    return QFileInfo(target).absolutePath() +
           QStringLiteral("/.~tdx%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

#ifdef Q_OS_UNIX

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Where the opened file really lies, whatever name led to it.
QString openedPath(const Descriptor &file, const QString &path)
{
#ifdef Q_OS_LINUX
    if (QString resolved = descriptorPath(file.fd()); !resolved.isEmpty())
        return resolved;
#else
    Q_UNUSED(file);
#endif
    return canonical(path);
}

QByteArray readRegular(const QString &path, qint64 maxBytes, const QString *root)
{
    // Non-blocking, so a FIFO without a writer cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        fail(QStringLiteral("Cannot open file"), path, systemReason(errno));
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        fail(QStringLiteral("Cannot read file"), path, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        failNotRegular(path);
    if (root && !isBelow(openedPath(file, path), canonical(*root)))
        fail(QStringLiteral("Cannot read file"), path, outside(*root));

    const qint64 limit = maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes;
    QByteArray bytes;
    bytes.reserve(qMin<qint64>(status.st_size, limit));
    char chunk[65536];
    while (bytes.size() < limit) {
        const ssize_t got = ::read(fd, chunk, size_t(qMin<qint64>(sizeof chunk, limit - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(QStringLiteral("Cannot read file"), path, systemReason(errno));
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes;
}

#else

QByteArray readRegular(const QString &path, qint64 maxBytes, const QString *root)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        failNotRegular(path);
    if (root && !isBelow(info.canonicalFilePath(), canonical(*root)))
        fail(QStringLiteral("Cannot read file"), path, outside(*root));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file"), path, file.errorString());
    QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read file"), path, file.errorString());
    return bytes;
}

#endif

} // namespace

bool LocalFileSystem::fileExists(const QString &path) const
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool LocalFileSystem::directoryExists(const QString &path) const
{
    return QFileInfo(path).isDir();
}

void LocalFileSystem::createDir(const QString &path)
{
    if (QDir().mkdir(path)) {
        noteEntriesChanged(path);
        return;
    }
    if (!directoryExists(path))
        fail(QStringLiteral("Cannot create folder"), path,
             QFileInfo::exists(path) ? QStringLiteral("a file of that name is in the way")
                                     : QStringLiteral("the folder could not be created"));
}

bool LocalFileSystem::createNewDir(const QString &path)
{
#ifdef Q_OS_UNIX
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
        noteEntriesChanged(path);
        return true;
    }
    if (errno == EEXIST)
        return false;
    fail(QStringLiteral("Cannot create folder"), path, systemReason(errno));
#else
    if (QDir().mkdir(path)) {
        noteEntriesChanged(path);
        return true;
    }
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return false;
    fail(QStringLiteral("Cannot create folder"), path, QStringLiteral("the folder could not be created"));
#endif
}

QByteArray LocalFileSystem::readAll(const QString &path, qint64 maxBytes) const
{
    return readRegular(path, maxBytes, nullptr);
}

QByteArray LocalFileSystem::readWithin(const QString &root, const QString &path) const
{
    return readRegular(path, -1, &root);
}

bool LocalFileSystem::isWithin(const QString &root, const QString &path) const
{
    // A folder's path may end in a separator; the name is still the folder's.
    QString trimmed = QDir::fromNativeSeparators(path);
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QFileInfo info(trimmed);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString folder = resolveSteps(info.path());
    return !folder.isEmpty() && isBelow(QDir(folder).filePath(name), canonical(root));
}

QString LocalFileSystem::resolvedPath(const QString &path) const
{
    return resolveSteps(path);
}

QString LocalFileSystem::resolve(const QString &path)
{
    return resolveSteps(path);
}

QString LocalFileSystem::writeTemporary(const QString &target, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    // O_EXCL: the name is ours alone, so no file that was there is replaced.
    QString name;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        name = temporaryName(target);
        fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(QStringLiteral("Cannot create file"), target, systemReason(errno));
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put >= 0)
            done += put;
        else if (errno != EINTR)
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(name).constData());
        fail(QStringLiteral("Cannot write file"), target, systemReason(error));
    }
    noteWritten(name);
    return name;
#else
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(temporaryName(target));
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    }
    if (!file.isOpen())
        fail(QStringLiteral("Cannot create file"), target, file.errorString());
    const bool written = file.write(bytes) == bytes.size();
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(file.fileName());
        fail(QStringLiteral("Cannot write file"), target, written ? file.errorString() : reason);
    }
    noteWritten(file.fileName());
    return file.fileName();
#endif
}

void LocalFileSystem::rename(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("Cannot write file"), to, systemReason(errno));
#else
    std::error_code error;
    std::filesystem::rename(from.toStdU16String(), to.toStdU16String(), error);
    if (error)
        fail(QStringLiteral("Cannot write file"), to, QString::fromStdString(error.message()));
#endif
    if (m_unflushedFiles.remove(from))
        m_unflushedFiles.insert(to);
    noteEntriesChanged(from);
    noteEntriesChanged(to);
}

void LocalFileSystem::writeAll(const QString &path, const QByteArray &bytes)
{
    // The rename would put the file in place of a FIFO or a device; a link is
    // replaced as a name, its target left alone.
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISLNK(status.st_mode) &&
        !S_ISREG(status.st_mode))
        failNotRegular(path, QStringLiteral("Cannot write file"));
#else
    const QFileInfo target(path);
    if (target.exists() && !target.isSymLink() && !target.isFile())
        failNotRegular(path, QStringLiteral("Cannot write file"));
#endif
    const QString temporary = LocalFileSystem::writeTemporary(path, bytes);
    try {
        LocalFileSystem::rename(temporary, path);
    } catch (const FileError &) {
        QFile::remove(temporary);
        throw;
    }
}

void LocalFileSystem::append(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so a FIFO without a reader cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            failNotRegular(path, QStringLiteral("Cannot write file"));
        fail(QStringLiteral("Cannot open file"), path, systemReason(error));
    }
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        fail(QStringLiteral("Cannot write file"), path, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        failNotRegular(path, QStringLiteral("Cannot write file"));
    ssize_t put = -1;
    do {
        put = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (put < 0 && errno == EINTR);
    if (put < 0)
        fail(QStringLiteral("Cannot write file"), path, systemReason(errno));
    if (put != bytes.size())
        fail(QStringLiteral("Cannot write file"), path, systemReason(ENOSPC));
    // Only a file this append created changed its folder's entries.
    m_unflushedFiles.insert(path);
    if (status.st_size == 0)
        noteEntriesChanged(path);
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        failNotRegular(path, QStringLiteral("Cannot write file"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot open file"), path, file.errorString());
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write file"), path, file.errorString());
    noteWritten(path);
#endif
}

void LocalFileSystem::truncate(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.resize(size))
        fail(QStringLiteral("Cannot write file"), path, file.errorString());
    noteWritten(path);
}

void LocalFileSystem::deleteFile(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        fail(QStringLiteral("Cannot delete file"), path, file.errorString());
    m_unflushedFiles.remove(path);
    noteEntriesChanged(path);
}

bool LocalFileSystem::isLink(const QString &path) const
{
    return QFileInfo(path).isSymLink();
}

void LocalFileSystem::hardLink(const QString &from, const QString &to)
{
    std::error_code error;
#ifdef Q_OS_WIN
    std::filesystem::create_hard_link(from.toStdU16String(), to.toStdU16String(), error);
#else
    std::filesystem::create_hard_link(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                                      error);
#endif
    if (error)
        fail(QStringLiteral("Cannot write file"), to, QString::fromStdString(error.message()));
}

bool LocalFileSystem::isRegularFileWithin(const QString &root, const QString &path) const
{
#ifdef Q_OS_LINUX
    // One open answers both: what the name leads to, and where it lies.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (const QString resolved = descriptorPath(fd); !resolved.isEmpty())
        return isBelow(resolved, canonical(root));
#endif
    // Every link resolved, the name's too; QFileInfo calls only a regular file a file.
    const QString resolved = resolveSteps(path);
    return !resolved.isEmpty() && QFileInfo(resolved).isFile() && isBelow(resolved, canonical(root));
}

QStringList LocalFileSystem::filesBelow(const QString &folder, const QString &nameFilter) const
{
    QStringList files;
    QDirIterator it(folder, {nameFilter}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void LocalFileSystem::deleteTree(const QString &path)
{
    // A link goes as the name it is: removeRecursively would empty its target.
    if (QFileInfo(path).isSymLink()) {
        std::error_code error;
        std::filesystem::remove(toStdPath(path), error);
        if (error)
            fail(QStringLiteral("Cannot delete folder"), path, QString::fromStdString(error.message()));
        return;
    }
    // Inside, removeRecursively removes links as entries and never enters them.
    if (!QDir(path).removeRecursively())
        fail(QStringLiteral("Cannot delete folder"), path, QStringLiteral("not everything in it could be removed"));
    noteEntriesChanged(path);
}

bool LocalFileSystem::removeEmptyDir(const QString &path)
{
    if (isLink(path) || !QDir().rmdir(path))
        return false;
    noteEntriesChanged(path);
    return true;
}

bool LocalFileSystem::exchangeFolders(const QString &first, const QString &second)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD, QFile::encodeName(second).constData(),
                    RENAME_EXCHANGE) == 0) {
        noteEntriesChanged(first);
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    fail(QStringLiteral("Cannot exchange folder"), first, systemReason(errno));
#else
    Q_UNUSED(first);
    Q_UNUSED(second);
    return false;
#endif
}

void LocalFileSystem::setReadOnly(const QString &path, bool readOnly)
{
    QFile::Permissions permissions = QFile::permissions(path);
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    if (readOnly)
        permissions &= ~write;
    else
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(path, permissions);
}

void LocalFileSystem::noteWritten(const QString &file)
{
    m_unflushedFiles.insert(file);
    noteEntriesChanged(file);
}

void LocalFileSystem::noteEntriesChanged(const QString &path)
{
    m_unflushedFolders.insert(QFileInfo(path).absolutePath());
}

namespace {

// A path removed since it was noted needs no flush: its folder's entry is
// flushed instead.
void flushPath(const QString &path, bool folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0));
    if (fd < 0 && errno == ENOENT)
        return;
    if (fd < 0)
        fail(QStringLiteral("Cannot flush"), path, systemReason(errno));
    const Descriptor file(fd);
    // EINVAL: something that cannot be flushed, such as a FIFO put there since.
    if (::fsync(fd) != 0 && errno != EINVAL)
        fail(QStringLiteral("Cannot flush"), path, systemReason(errno));
#else
    // Windows flushes a folder's entries with the file system's own journal.
    if (folder)
        return;
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadWrite))
        fail(QStringLiteral("Cannot flush"), path, file.errorString());
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()))))
        fail(QStringLiteral("Cannot flush"), path, QStringLiteral("the system refused to write it to the disk"));
#endif
}

#ifdef Q_OS_LINUX
// Starts writing a file to the disk without waiting, so that the flushes
// after it wait for the disk once rather than once a file.
void startWriteBack(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    const Descriptor file(fd);
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}
#endif

// Flushes from a few threads at once: the file system then writes the
// changes of many files in one commit of its journal instead of one each.
void flushPaths(const QList<QString> &paths, bool folders)
{
    std::atomic<qsizetype> next{0};
    std::mutex failureLock;
    std::optional<FileError> failure;
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            try {
                flushPath(paths.at(i), folders);
            } catch (const FileError &e) {
                const std::lock_guard<std::mutex> lock(failureLock);
                failure = failure.value_or(e);
            }
        }
    };
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < qMin<qsizetype>(8, paths.size()); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    if (failure)
        throw *failure;
}

} // namespace

void LocalFileSystem::flush()
{
#ifdef Q_OS_LINUX
    for (const QString &file : std::as_const(m_unflushedFiles))
        startWriteBack(file);
#endif
    // The files before the folders that name them.
    flushPaths(m_unflushedFiles.values(), false);
    m_unflushedFiles.clear();
    flushPaths(m_unflushedFolders.values(), true);
    m_unflushedFolders.clear();
}
