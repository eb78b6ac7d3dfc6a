#include "site/platform/LockFile.h"

#include "site/Errors.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString shownFile(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_WIN

// Windows keeps its own lock file; the file kinds refused below are Unix ones.
class FileLock : public DatabaseLock {
public:
    explicit FileLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}
    ~FileLock() override { m_file->unlock(); }

private:
    std::unique_ptr<QLockFile> m_file;
};

} // namespace

std::unique_ptr<DatabaseLock> lockFile(const QString &path, const QString &databaseName)
{
    auto file = std::make_unique<QLockFile>(path);
    // An install may hold the database for hours: only a holder that is gone
    // makes the file stale, never its age.
    file->setStaleLockTime(0);
    if (file->tryLock(0))
        return std::make_unique<FileLock>(std::move(file));
    if (file->error() == QLockFile::LockFailedError)
        throw DatabaseInUseError(databaseInUseText(databaseName));
    throw LockFileError(QStringLiteral("Cannot create the lock file \"%1\".").arg(shownFile(path)));
}

#else

// The first line of the record this program writes into its lock file. A
// file that starts with it, or is empty, is one this program made; any other
// text may be another program's, and is left alone.
const QByteArray kRecordHeading = QByteArrayLiteral("Tandrix Template Importer database lock\n");

QByteArray ownRecord()
{
    return kRecordHeading + QByteArrayLiteral("pid ") + QByteArray::number(qint64(::getpid())) +
           QByteArrayLiteral("\nhost ") + QSysInfo::machineHostName().toUtf8() + '\n';
}

QString fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    return QStringLiteral("not a plain file");
}

[[noreturn]] void refuse(const QString &path, const QString &what, const QString &databaseName)
{
    throw LockFileError(QStringLiteral("The lock file \"%1\" %2, so %3 cannot be locked; remove it if nothing else "
                                       "uses it.")
                            .arg(shownFile(path), what, databaseName));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor unless it was handed on.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock file that this copy holds with flock() for as long as it lives. The
// lock, not the file, says whether a copy is running: the system drops it
// with the process, also after a crash.
class FileLock : public DatabaseLock {
public:
    FileLock(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~FileLock() override
    {
        // Removed only while it is still the file this copy holds, and
        // before the lock goes, so no copy that came in meanwhile loses it.
        struct stat held {};
        struct stat named {};
        const QByteArray name = QFile::encodeName(m_path);
        if (::fstat(m_fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(held, named))
            ::unlink(name.constData());
        ::close(m_fd);
    }

private:
    QString m_path;
    int m_fd;
};

// Opens the file at path without following a link and without waiting on a
// FIFO or device, and takes its lock; nullopt when the file it locked is no
// longer the one at path (a holder removed it meanwhile), to be tried again.
std::optional<std::unique_ptr<DatabaseLock>> tryLockFile(const QString &path, const QString &databaseName)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    // Not even opened: opening a device may act on it.
    if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode))
        refuse(path, QStringLiteral("is ") + fileKind(named.st_mode), databaseName);
    Descriptor file(::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    const int fd = file.get();
    if (fd < 0) {
        const int error = errno;
        if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode))
            refuse(path, QStringLiteral("is ") + fileKind(named.st_mode), databaseName);
        refuse(path, QStringLiteral("cannot be opened (%1)").arg(systemText(error)), databaseName);
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0)
        refuse(path, QStringLiteral("cannot be examined (%1)").arg(systemText(errno)), databaseName);
    if (!S_ISREG(held.st_mode))
        refuse(path, QStringLiteral("is ") + fileKind(held.st_mode), databaseName);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw DatabaseInUseError(databaseInUseText(databaseName));
        refuse(path, QStringLiteral("cannot be locked (%1)").arg(systemText(errno)), databaseName);
    }
    if (::lstat(name.constData(), &named) != 0 || !sameFile(held, named))
        return std::nullopt;

    QByteArray content(4096, '\0');
    const ssize_t size = ::pread(fd, content.data(), content.size(), 0);
    if (size < 0)
        refuse(path, QStringLiteral("cannot be read (%1)").arg(systemText(errno)), databaseName);
    content.truncate(size);
    if (!content.isEmpty() && !content.startsWith(kRecordHeading))
        refuse(path, QStringLiteral("holds text this program did not write"), databaseName);

    // Empty, or left by a copy that is gone: this copy's now.
    const QByteArray record = ownRecord();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), record.size(), 0) != record.size())
        refuse(path, QStringLiteral("cannot be written (%1)").arg(systemText(errno)), databaseName);
    return std::make_unique<FileLock>(path, file.release());
}

} // namespace

std::unique_ptr<DatabaseLock> lockFile(const QString &path, const QString &databaseName)
{
    // A holder that ends between our open and our lock removes the file; a
    // few rounds always settle it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (auto lock = tryLockFile(path, databaseName))
            return std::move(*lock);
    }
    throw DatabaseInUseError(databaseInUseText(databaseName));
}

#endif
