#pragma once

#include "site/platform/FileSystem.h"

// A file system whose operations fail on demand, the way a full disk, a lost
// share or a locked file would. Paths are chosen by a part of their text.
class FaultyFileSystem : public FileSystem {
public:
    QString failCreateDir; // a folder creation whose path holds this fails
    QString failWrite;     // a WriteAll or Append whose path holds this fails
    QString unreadable;    // a read whose path holds this fails
    int failCopyAt = 0;    // the nth document copy (WriteTemporary) fails, counting from 1; 0 never
    qint64 spaceLeft = -1; // bytes the disk still takes; negative: no limit
    bool failDelete = false;
    bool active = true; // false: every operation works

    void CreateDir(const QString &path) override;
    QByteArray ReadAll(const QString &path, qint64 maxBytes = -1) const override;
    void WriteAll(const QString &path, const QByteArray &bytes) override;
    void Append(const QString &path, const QByteArray &bytes) override;
    QByteArray ReadWithin(const QString &root, const QString &path) const override;
    QString WriteTemporary(const QString &target, const QByteArray &bytes) override;
    void DeleteFile(const QString &path) override;

private:
    bool matches(const QString &path, const QString &part) const;
    void take(const QString &path, qint64 size);

    int m_copies = 0;
};
