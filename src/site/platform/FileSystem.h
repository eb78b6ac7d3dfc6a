#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the system compares file names.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// Every file and folder operation of the program (package, store, site files,
// backups, log) goes through this interface: the disk's own (LocalFileSystem),
// the plan's (DryRunFileSystem) and a test's that fails on demand. Only the
// database lock file is opened elsewhere. Paths are native. Every error names
// the file and carries the system's own reason.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Something that is not a folder stands there. A FIFO or a device counts,
    // so that reading it gives a clear error instead of "not found".
    virtual bool fileExists(const QString &path) const = 0;
    virtual bool directoryExists(const QString &path) const = 0;
    // Creates one folder level; raises FileError when it cannot.
    virtual void createDir(const QString &path) = 0;
    // Creates one folder level where nothing at all has that name yet: false
    // when something has (a folder too), so two runs never share the folder.
    // Raises FileError when it cannot create it for any other reason.
    [[nodiscard]] virtual bool createNewDir(const QString &path) = 0;
    // Creates every missing level, one at a time.
    void forceDirectories(const QString &path);
    enum class NewDir { Existed, Created, Outside };
    // Creates the folder when it is missing, one level only: a missing parent
    // raises FileError.
    NewDir createMissingDir(const QString &path);
    // As above, and a missing folder is created only where isWithin(root,
    // path) holds (Outside otherwise); one that exists is taken as it is.
    [[nodiscard]] NewDir createMissingDir(const QString &path, const QString &root);

    // Reads a regular file; anything else (a FIFO, a device, a folder) is
    // refused before an open that could block. At most maxBytes when it is
    // not negative. Raises FileError when the file cannot be read.
    virtual QByteArray readAll(const QString &path, qint64 maxBytes = -1) const = 0;
    // As readAll, and the file actually opened, its links resolved, must lie
    // under root: a link in a package or the store cannot reach elsewhere.
    virtual QByteArray readWithin(const QString &root, const QString &path) const = 0;
    // Whether writing, moving or deleting path stays under root once its
    // folder is resolved as the system resolves it: step by step, a link
    // followed before a ".." after it takes a step back. The name itself is
    // not followed: those operations act on the name, not on a link's target.
    virtual bool isWithin(const QString &root, const QString &path) const = 0;
    // The path as the system reaches it, absolute, every link resolved that
    // way, its own name's too; the steps that do not exist yet as written.
    // Empty when its links loop.
    virtual QString resolvedPath(const QString &path) const = 0;

    // Writes the bytes to a new file beside target, under a short name that
    // no other file had (created exclusively), and returns that name. Nothing
    // that existed before is replaced or removed, also when this fails.
    virtual QString writeTemporary(const QString &target, const QByteArray &bytes) = 0;
    // Gives a file a new name in one step, replacing any file of that name. A
    // folder moves the same way to a name that is free.
    virtual void rename(const QString &from, const QString &to) = 0;
    // Creates or replaces the file with the bytes. The content lands under the
    // name only once it is whole, so a failure never leaves a half file there.
    // A FIFO, a device or a folder of that name is refused; a link is
    // replaced, its target left as it is.
    virtual void writeAll(const QString &path, const QByteArray &bytes) = 0;
    // Adds the bytes to the end of the file, creating it when missing, in one
    // write to a file opened for appending: what two programs append at the
    // same time never interleaves. A write that takes only part of the bytes
    // raises FileError, and so does a file that is not a regular file (a
    // FIFO, a device, a folder), without waiting for a reader.
    virtual void append(const QString &path, const QByteArray &bytes) = 0;
    // Cuts the file back to its first size bytes.
    virtual void truncate(const QString &path, qint64 size) = 0;
    virtual void deleteFile(const QString &path) = 0;
    // Whether the name itself is a symbolic link, also one that leads nowhere.
    virtual bool isLink(const QString &path) const = 0;
    // Gives the file a second name in the same file system (a hard link), no
    // byte copied; raises FileError where the file system refuses.
    virtual void hardLink(const QString &from, const QString &to) = 0;

    // Whether readWithin would take the file: a regular file whose path,
    // resolved as the system resolves it, lies under root. The read itself
    // checks again.
    virtual bool isRegularFileWithin(const QString &root, const QString &path) const = 0;
    // The files in folder and its subfolders whose names match the wildcard,
    // links neither listed nor followed; none when the folder is missing.
    virtual QStringList filesBelow(const QString &folder, const QString &nameFilter) const = 0;
    // Removes a folder with everything in it; a link, the path itself or one
    // inside, is removed, never followed.
    virtual void deleteTree(const QString &path) = 0;
    // Removes a folder only if it is empty; false when it is not (or is gone).
    virtual bool removeEmptyDir(const QString &path) = 0;
    // Two folders trade places in one step. False where the system cannot do
    // that (then nothing has changed).
    virtual bool exchangeFolders(const QString &first, const QString &second) = 0;
    // Read-only on or off; hidden and system have no meaning here.
    virtual void setReadOnly(const QString &path, bool readOnly) = 0;
    // Forces what this file system changed since the last flush onto the
    // disk: each file written, then each folder whose entries changed. Only
    // those: a whole-disk sync would wait for every other program's writes.
    virtual void flush() = 0;
};

// A path in the product's backslash form made native for the file system.
QString nativePath(const QString &productPath);
