#include "app/AppWindows.h"
#include "app/ErrorReport.h"
#include "app/MessageBoxes.h"
#include "app/QtUi.h"
#include "site/lib_Global.h"
#include "site/platform/LocalFileSystem.h"

// The windows, as a module the program loads only when it shows them, so the
// command line starts without the widget libraries.
extern "C" Q_DECL_EXPORT int tandrixRunWindows(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitle());

    LocalFileSystem fs;
    SystemRegistry registry(fs);
    QtUi ui;
    Context ctx(ui, registry, fs, QCoreApplication::applicationDirPath());
    AppWindows windows(ctx, ui);
    windows.frmMain.show();
    return QApplication::exec();
}
