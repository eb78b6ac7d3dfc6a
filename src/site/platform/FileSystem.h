#pragma once

#include <QByteArray>
#include <QString>

// Every file and folder operation of the program goes through this class, so
// a test can make any of them fail. Paths are native.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool FileExists(const QString &path) const;
    virtual bool DirectoryExists(const QString &path) const;
    // Creates one folder level; raises FileError when it cannot.
    virtual void CreateDir(const QString &path);
    // Creates every missing level, one at a time.
    void ForceDirectories(const QString &path);
    // Raises FileError when the file cannot be read.
    // At most maxBytes when it is not negative.
    virtual QByteArray ReadAll(const QString &path, qint64 maxBytes = -1) const;
    // Creates or replaces the file with the bytes. The content lands under the
    // name only once it is whole, so a failure never leaves a half file there.
    virtual void WriteAll(const QString &path, const QByteArray &bytes);
    // Copies the whole content; the same guarantee as WriteAll.
    virtual void CopyFile(const QString &source, const QString &target);
    virtual void DeleteFile(const QString &path);
    // Read-only on or off; hidden and system have no meaning here.
    virtual void SetReadOnly(const QString &path, bool readOnly);
};

// A path in the product's backslash form made native for the file system.
QString NativePath(const QString &productPath);
