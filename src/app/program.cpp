#include "app/CommandLine.h"
#include "site/StopRequest.h"
#include "site/platform/LocalFileSystem.h"
#include "site/platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace {

// The folder of the program file, before any application object exists.
QString programFolder(const char *argv0)
{
#ifdef Q_OS_LINUX
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

} // namespace

int main(int argc, char **argv)
{
    // Any argument means the command line, which needs no display and no
    // widget library.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        // The windows keep the system's handling: closing them is their way to stop.
        StopRequest::installHandlers();
        // The registry's file is read on its own: the command line keeps the
        // seam it works through to itself.
        const LocalFileSystem registryFiles;
        const SystemRegistry registry(registryFiles);
        return runCommandLine(QCoreApplication::arguments().mid(1), registry, QCoreApplication::applicationDirPath());
    }

    QLibrary windows(QDir(programFolder(argv[0])).filePath(QStringLiteral("tandrix-windows")));
    using RunWindows = int (*)(int, char **);
    const auto run = reinterpret_cast<RunWindows>(windows.resolve("tandrixRunWindows"));
    if (!run) {
        std::fprintf(stderr, "error: %s\n", qPrintable(windows.errorString()));
        return 1;
    }
    return run(argc, argv);
}
