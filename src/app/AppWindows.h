#pragma once

#include "app/ClientScreen.h"
#include "app/ExportForm.h"
#include "app/main.h"

class Context;
class QtUi;

// The program's three windows, created in the order the program needs: the
// main window first, the install screen, then the export window.
class AppWindows {
public:
    AppWindows(Context &ctx, QtUi &ui);

    TfrmMain frmMain;
    TfrmClientScreen frmClientScreen;
    TfrmExport frmExport;
};
