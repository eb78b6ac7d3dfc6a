/*
 * Adds to FileSystem just two sets of paths, one for files and one for folders, which the private
 * note methods sit beside. The const queries cannot change those sets; the calls that write, move
 * or remove entries are not const and can. The static resolve needs no object, so pathKey can ask
 * the disk from a free function.
 */
#pragma once

#include "site/platform/FileSystem.h"

#include <QSet>

// The disk, as the system gives it.
class LocalFileSystem : public FileSystem {
public:
    bool fileExists(const QString &path) const override;
    bool directoryExists(const QString &path) const override;
    void createDir(const QString &path) override;
    // A dropped result draws a compiler warning, unlike createDir, which returns nothing to check.
    [[nodiscard]] bool createNewDir(const QString &path) override;
    QByteArray readAll(const QString &path, qint64 maxBytes = -1) const override;
    QByteArray readWithin(const QString &root, const QString &path) const override;
    bool isWithin(const QString &root, const QString &path) const override;
    QString resolvedPath(const QString &path) const override;
    // The same, for a path rule that asks the disk itself.
    static QString resolve(const QString &path);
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
    void noteWritten(const QString &file);
    void noteEntriesChanged(const QString &path);

    // A set holds a path once however often it is added, but compares the exact text, so two
    // spellings of one file are two entries.
    QSet<QString> m_unflushedFiles;
    QSet<QString> m_unflushedFolders;
};
