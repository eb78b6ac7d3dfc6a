#include "ExportForm.h"

#include "site/lib_General.h"
#include "site/lib_Global.h"

TfrmExport::TfrmExport(Context &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("Export Templates (version 2.3)"));
    setFixedSize(463, 586);
}

void TfrmExport::Open()
{
    RunSQL(m_ctx, QStringLiteral("UPDATE dcTemplates SET CHECKED = 0"));
    show();
}
