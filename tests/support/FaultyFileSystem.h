#pragma once

#include "site/platform/LocalFileSystem.h"

#include <functional>

// Thrown at the operation that killAt names: the program stops there as if it
// had been killed, past every handler that catches the program's own errors.
struct SimulatedKill {};

// A file system whose operations fail on demand, the way a full disk, a lost
// share or a locked file would. Paths are chosen by a part of their text.
class FaultyFileSystem : public LocalFileSystem {
public:
    QString failCreateDir; // a folder creation whose path holds this fails
    QString failWrite;     // a writeAll or append whose path holds this fails
    QString unreadable;    // a read whose path holds this fails
    int failCopyAt = 0;    // the nth document copy (writeTemporary) fails, counting from 1; 0 never
    qint64 spaceLeft = -1; // bytes the disk still takes; negative: no limit
    bool failDelete = false;
    bool failRename = false;
    bool active = true; // false: every operation works
    // The nth operation that changes something (a folder creation, a write, a
    // rename, a delete, a flush, or a step() of a statement hook) throws
    // SimulatedKill before it acts, or with killAfter once it has acted (a
    // statement: before the next operation); 0 never.
    int killAt = 0;
    bool killAfter = false;
    int steps = 0;                 // operations counted so far
    bool noFolderExchange = false; // as on a system that cannot swap two folders in one step
    bool noHardLinks = false;      // as on a file system without hard links

    void step();
    // Where an operation has acted: the kill that killAfter holds back comes now.
    void stepped();

    void createDir(const QString &path) override;
    bool createNewDir(const QString &path) override;
    QByteArray readAll(const QString &path, qint64 maxBytes = -1) const override;
    void writeAll(const QString &path, const QByteArray &bytes) override;
    void append(const QString &path, const QByteArray &bytes) override;
    QByteArray readWithin(const QString &root, const QString &path) const override;
    QString writeTemporary(const QString &target, const QByteArray &bytes) override;
    void rename(const QString &from, const QString &to) override;
    void deleteFile(const QString &path) override;
    void hardLink(const QString &from, const QString &to) override;
    void deleteTree(const QString &path) override;
    bool removeEmptyDir(const QString &path) override;
    bool exchangeFolders(const QString &first, const QString &second) override;
    void flush() override;

private:
    bool matches(const QString &path, const QString &part) const;
    void take(const QString &path, qint64 size);

    int m_copies = 0;
    bool m_killDue = false;
};

class Connection;

// Runs work with every file operation of fs and every statement of the
// connection counted, killed at the killAt-th of them (after it with
// fs.killAfter); false when the work ran to its end before that.
bool runAndKillAt(FaultyFileSystem &fs, Connection &connection, int killAt, const std::function<void()> &work);
