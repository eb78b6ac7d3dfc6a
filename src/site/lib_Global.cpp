#include "lib_Global.h"

#include <QDir>

Context::Context(Ui &ui, const Registry &registry, FileSystem &fs, QString programFolder)
    : ui(ui),
      registry(registry),
      fs(fs),
      sql(conDestination),
      sqlReserve(conDestination),
      sqlTimeStamp(conDestination),
      m_programFolder(QDir::toNativeSeparators(QDir::cleanPath(programFolder)))
{
    while (m_programFolder.size() > 1 && m_programFolder.endsWith(QDir::separator()))
        m_programFolder.chop(1);
}
