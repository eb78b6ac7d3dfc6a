/*
 * Builds the shared context of an operation and decides which folders the program uses. Folder
 * names are brought to one native form when they are set. A folder for the program's own output is
 * sought beside the program first and in the user's state folder second, by asking a replaceable
 * probe whether each can be written.
 */
#include "site/lib_Global.h"

#include "site/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString nativeFolder(const QString &folder)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    // The size test keeps a root such as "/", which is nothing but a separator.
    while (native.size() > 1 && native.endsWith(QDir::separator()))
        native.chop(1);
    return native;
}

// A folder can be written when it, or where it is missing the nearest folder
// above it that exists, lets this user write.
bool writableOnDisk(const QString &folder)
{
    QFileInfo info(folder);
    // Climbs to the nearest existing parent and stops at the root, where a parent would be the
    // folder itself.
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info.isDir() && info.isWritable();
}

// $XDG_STATE_HOME/tandrix-importer (~/.local/state by default), on Windows
// %LOCALAPPDATA%\tandrix-importer.
QString stateFolder()
{
#ifdef Q_OS_WIN
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString home = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable is empty and so not absolute; it takes the default just as a relative
    // value does.
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return nativeFolder(home + QStringLiteral("/tandrix-importer"));
}

} // namespace

// Members are initialised in the order the class declares them: the connection must stay before
// the queries built on it, and m_programFolder before m_packageFolder, which is derived from it.
Context::Context(Ui &ui, const Registry &registry, FileSystem &fs, QString programFolder)
    : ui(ui),
      registry(registry),
      fs(fs),
      sql(conDestination),
      sqlReserve(conDestination),
      sqlTimeStamp(conDestination),
      m_programFolder(nativeFolder(programFolder)),
      m_packageFolder(nativeFolder(m_programFolder + QStringLiteral("/Data"))),
      m_writable(writableOnDisk)
{}

void Context::setPackageFolder(const QString &folder)
{
    // Made absolute now, so a later change of the current folder does not move it.
    m_packageFolder = nativeFolder(QFileInfo(folder).absoluteFilePath());
}

QStringList Context::ownFolderPlaces(const QString &name) const
{
    return {m_programFolder + QDir::separator() + name, stateFolder() + QDir::separator() + name};
}

QString Context::ownFolder(const QString &name) const
{
    const QStringList places = ownFolderPlaces(name);
    for (const QString &place : places) {
        if (m_writable(place))
            return place;
    }
    throw FileError(QStringLiteral("Neither \"%1\" nor \"%2\" can be written.").arg(places.at(0), places.at(1)));
}
