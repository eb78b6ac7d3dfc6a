#pragma once

#include "site/platform/FileSystem.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// A file system that reads the disk and changes nothing on it: writes,
// deletes and new folders are kept in memory, and later reads, existence
// checks and listings see them as they would after the real operation. What
// it cannot model (moving a folder, exchanging two) raises Error
// rather than reaching the disk. A write the disk would refuse for its name
// or its missing folder is refused the same way.
class DryRunFileSystem : public FileSystem {
public:
    explicit DryRunFileSystem(const FileSystem &disk) : m_disk(disk) {}

    // What would have been done, in order, e.g. "write /docs/DB1/2026/3/Templates/12.doc".
    const QStringList &operations() const { return m_operations; }
    // What the run would leave changed: the files written (new or replaced),
    // the files and folders deleted, the folders made; each sorted.
    QStringList writtenFiles() const;
    QStringList deletedFiles() const;
    QStringList createdFolders() const;

    bool fileExists(const QString &path) const override;
    bool directoryExists(const QString &path) const override;
    void createDir(const QString &path) override;
    [[nodiscard]] bool createNewDir(const QString &path) override;
    QByteArray readAll(const QString &path, qint64 maxBytes = -1) const override;
    QByteArray readWithin(const QString &root, const QString &path) const override;
    bool isWithin(const QString &root, const QString &path) const override;
    QString resolvedPath(const QString &path) const override;
    QString writeTemporary(const QString &target, const QByteArray &bytes) override;
    void rename(const QString &from, const QString &to) override;
    void writeAll(const QString &path, const QByteArray &bytes) override;
    void append(const QString &path, const QByteArray &bytes) override;
    void truncate(const QString &path, qint64 size) override;
    void deleteFile(const QString &path) override;
    bool isLink(const QString &path) const override;
    void hardLink(const QString &from, const QString &to) override;
    bool isRegularFileWithin(const QString &root, const QString &path) const override;
    QStringList filesBelow(const QString &folder, const QString &nameFilter) const override;
    void deleteTree(const QString &path) override;
    bool removeEmptyDir(const QString &path) override;
    bool exchangeFolders(const QString &first, const QString &second) override;
    void setReadOnly(const QString &path, bool readOnly) override;
    void flush() override;

private:
    void record(const QString &operation, const QString &path);
    // Whether the name would be gone: deleted itself or inside a deleted tree.
    bool gone(const QString &key) const;
    QByteArray contentOf(const QString &path) const;
    // Raises the disk's error for a name it would not take or a missing folder.
    void checkWritable(const QString &what, const QString &path) const;
    void put(const QString &path, const QByteArray &bytes);

    const FileSystem &m_disk;
    QStringList m_operations;
    QMap<QString, QByteArray> m_files; // by absolute clean path
    QSet<QString> m_deleted;           // files of the disk that would be gone
    QStringList m_deletedTrees;
    QSet<QString> m_folders;
    int m_temporaries = 0;
};
