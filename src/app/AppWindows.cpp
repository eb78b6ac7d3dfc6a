#include "AppWindows.h"

#include "QtUi.h"

AppWindows::AppWindows(Context &ctx, QtUi &ui) : frmMain(ctx), frmClientScreen(ctx, frmMain), frmExport(ctx)
{
    frmMain.SetCompanions(frmClientScreen, frmExport);
    ui.Attach(frmClientScreen.listMainResultsWindow, &frmMain);
}
