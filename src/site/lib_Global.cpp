#include "site/lib_Global.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString nativeFolder(const QString &folder)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    while (native.size() > 1 && native.endsWith(QDir::separator()))
        native.chop(1);
    return native;
}

} // namespace

Context::Context(Ui &ui, const Registry &registry, FileSystem &fs, QString programFolder)
    : ui(ui),
      registry(registry),
      fs(fs),
      sql(conDestination),
      sqlReserve(conDestination),
      sqlTimeStamp(conDestination),
      m_programFolder(nativeFolder(programFolder)),
      m_packageFolder(nativeFolder(m_programFolder + QStringLiteral("/Data")))
{}

void Context::setPackageFolder(const QString &folder)
{
    m_packageFolder = nativeFolder(QFileInfo(folder).absoluteFilePath());
}
