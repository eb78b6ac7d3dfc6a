#include "AppWindows.h"
#include "CommandLine.h"
#include "ErrorReport.h"
#include "MessageBoxes.h"
#include "QtUi.h"
#include "site/lib_Global.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Any argument means the command line, which needs no display.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        const SystemRegistry registry;
        return RunCommandLine(QCoreApplication::arguments().mid(1), registry, QCoreApplication::applicationDirPath());
    }

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());

    SystemRegistry registry;
    FileSystem fs;
    QtUi ui;
    Context ctx(ui, registry, fs, QCoreApplication::applicationDirPath());
    AppWindows windows(ctx, ui);
    windows.frmMain.show();
    return QApplication::exec();
}
