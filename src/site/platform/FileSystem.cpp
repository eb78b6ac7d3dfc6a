/*
 * Turns product paths into native ones and builds the multi-step folder operations from the
 * virtual directoryExists, createDir and isWithin, so they behave alike on each implementation of
 * the interface.
 */
#include "site/platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

QString nativePath(const QString &productPath)
{
#ifdef Q_OS_WIN
    return productPath;
#else
    QString path = productPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}

void FileSystem::forceDirectories(const QString &path)
{
    QString cleaned = QDir::cleanPath(path);
    if (cleaned.isEmpty() || directoryExists(cleaned))
        return;
    const QString parent = QFileInfo(cleaned).path();
    // A root such as "/" is its own parent, which ends the recursion; otherwise parents are made
    // first, because createDir adds a single level.
    if (parent != cleaned)
        forceDirectories(parent);
    createDir(cleaned);
}

FileSystem::NewDir FileSystem::createMissingDir(const QString &path)
{
    if (directoryExists(path))
        return NewDir::Existed;
    createDir(path);
    return NewDir::Created;
}

FileSystem::NewDir FileSystem::createMissingDir(const QString &path, const QString &root)
{
    if (!directoryExists(path) && !isWithin(root, path))
        return NewDir::Outside;
    return createMissingDir(path);
}
