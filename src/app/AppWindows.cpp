/*
 * Builds the three windows, then links them once all of them exist.
 */
#include "app/AppWindows.h"

#include "app/QtUi.h"

AppWindows::AppWindows(Context &ctx, QtUi &ui) : frmMain(ctx), frmClientScreen(ctx, frmMain), frmExport(ctx)
{
    frmMain.setCompanions(frmClientScreen, frmExport);
    ui.attach(frmClientScreen.listMainResultsWindow, &frmMain);
}
