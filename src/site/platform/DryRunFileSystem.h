#pragma once

#include "FileSystem.h"

#include <QSet>
#include <QStringList>

// A file system that reads as the real one does and changes nothing: every
// write, rename, delete, folder creation, attribute change and flush is only
// recorded. What it would have created or removed is remembered, so the
// questions a run asks afterwards (does this folder exist now?) are answered
// as they would be after the real operation.
class DryRunFileSystem : public FileSystem {
public:
    // What would have been done, in order, e.g. "write /docs/DB1/2026/3/Templates/12.doc".
    const QStringList &operations() const { return m_operations; }

    bool FileExists(const QString &path) const override;
    bool DirectoryExists(const QString &path) const override;
    void CreateDir(const QString &path) override;
    bool IsWithin(const QString &root, const QString &path) const override;
    QString WriteTemporary(const QString &target, const QByteArray &bytes) override;
    void Rename(const QString &from, const QString &to) override;
    void WriteAll(const QString &path, const QByteArray &bytes) override;
    void DeleteFile(const QString &path) override;
    void Append(const QString &path, const QByteArray &bytes) override;
    void Truncate(const QString &path, qint64 size) override;
    void DeleteTree(const QString &path) override;
    bool ExchangeFolders(const QString &first, const QString &second) override;
    void SetReadOnly(const QString &path, bool readOnly) override;
    void Flush(const QString &path) override;

private:
    void record(const QString &operation, const QString &path);

    QStringList m_operations;
    QSet<QString> m_createdFolders;
    QSet<QString> m_writtenFiles;
    QSet<QString> m_deletedFiles;
    int m_temporaries = 0;
};
