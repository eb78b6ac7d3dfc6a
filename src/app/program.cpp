#include "AppWindows.h"
#include "ErrorReport.h"
#include "MessageBoxes.h"
#include "QtUi.h"
#include "site/lib_Global.h"

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());

    FileSystem fs;
    SystemRegistry registry(fs);
    QtUi ui;
    Context ctx(ui, registry, fs, QCoreApplication::applicationDirPath());
    AppWindows windows(ctx, ui);
    windows.frmMain.show();
    return QApplication::exec();
}
