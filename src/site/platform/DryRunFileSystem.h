#pragma once

#include "site/platform/FileSystem.h"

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

    bool fileExists(const QString &path) const override;
    bool directoryExists(const QString &path) const override;
    void createDir(const QString &path) override;
    bool createNewDir(const QString &path) override;
    bool isWithin(const QString &root, const QString &path) const override;
    QString writeTemporary(const QString &target, const QByteArray &bytes) override;
    void rename(const QString &from, const QString &to) override;
    void writeAll(const QString &path, const QByteArray &bytes) override;
    void deleteFile(const QString &path) override;
    void hardLink(const QString &from, const QString &to) override;
    void append(const QString &path, const QByteArray &bytes) override;
    void truncate(const QString &path, qint64 size) override;
    void deleteTree(const QString &path) override;
    bool exchangeFolders(const QString &first, const QString &second) override;
    void setReadOnly(const QString &path, bool readOnly) override;
    void flush() override;

private:
    void record(const QString &operation, const QString &path);

    QStringList m_operations;
    QSet<QString> m_createdFolders;
    QSet<QString> m_writtenFiles;
    QSet<QString> m_deletedFiles;
    int m_temporaries = 0;
};
