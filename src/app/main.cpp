/*
 * Runs the main window, which does the start-up work and then gives way to the install screen. Its
 * first paint queues FormPaint, which opens the server connection, fills the database list,
 * connects to the first entry, creates the staging tables, hides this window and shows the client
 * screen. A double click in the command list runs the entry of the same index from commandList.
 * Closing drops the staging tables and ends the event loop. FirstPaint marks whether the start-up
 * work is still to come, and setCompanions has to be called before that work runs, or no client
 * screen follows.
 */
#include "app/main.h"

#include "app/ClientScreen.h"
#include "app/ErrorReport.h"
#include "app/ExportForm.h"
#include "app/WindowPlacement.h"
#include "convert/u_TemplatePathConvert.h"
#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "import/u_UDFTemplate.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "import/u_dcTypes.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QTimer>
#include <functional>
#include <vector>

namespace {

// A command of the command list.
struct Command {
    QString name;
    // Given the state of the overwrite box. Functions that take no such flag are wrapped in
    // lambdas that ignore it.
    std::function<void(Context &ctx, bool overwrite)> run;
};

// The command list; an entry's index is its number in the list.
const std::vector<Command> &commandList()
{
    // FillCommandList adds the names in this order and RunCommand looks them up by row, so row 0
    // is Import_UDFTemplate and row 6 is Internal Test. Sorting or filtering the list widget alone
    // would run the wrong command.
    static const std::vector<Command> commands{
        {QStringLiteral("Import_UDFTemplate"),
         [](Context &ctx, bool overwrite) { u_UDFTemplate::ImportUDFTemplates(ctx, overwrite); }},
        {QStringLiteral("Import_dcTypes"), &u_dcTypes::ImportDcTypes},
        {QStringLiteral("Import_dcTemplateMergeFields"),
         [](Context &ctx, bool) { u_dcTemplateMergeFields::ImportDcTemplateMergeFields(ctx); }},
        {QStringLiteral("Import_dcTemplates"), &u_dcTemplates::ImportDcTemplates},
        {QStringLiteral("Import_Batch_ProcessDocs"), &u_DocImport::ImportBatchProcessDocs},
        {QStringLiteral("ConvertDocPaths"),
         [](Context &ctx, bool) { u_TemplatePathConvert::ConvertDocPaths(ctx, ctx.CurrentDatabase); }},
        {QStringLiteral("Internal Test"), [](Context &ctx, bool) { ShowResult(ctx, ctx.CurrentDatabase); }},
    };
    return commands;
}

QLabel *makeLabel(const QString &text, QWidget *parent, int x, int y, int width = 0)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    // A width of 0 keeps the label as wide as its first text. Labels whose text changes later need
    // a width of their own, as with the 260 pixels for the server name, or a text longer than
    // "Unknown" would be cut off.
    if (width > 0)
        label->resize(width, label->height());
    return label;
}

QListWidget *makeHiddenList(QWidget *parent, const QRect &place)
{
    auto *list = new QListWidget(parent);
    list->setGeometry(place);
    list->setVisible(false);
    return list;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TfrmMain::TfrmMain(Context &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("Tandrix Template Updater (version 2.4)"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto *client = new QWidget(this);
    // The client area ends at y = 92, while the two lists start at 106. They are hidden as well,
    // so showing them also needs a larger client area.
    client->setFixedSize(535, 92);
    setCentralWidget(client);

    grpServerInfo = new QGroupBox(QStringLiteral("Server Information"), client);
    grpServerInfo->setGeometry(8, 4, 362, 82);
    lblServerHeading = makeLabel(QStringLiteral("Server Name:"), grpServerInfo, 13, 19);
    lblServerName = makeLabel(QStringLiteral("Unknown"), grpServerInfo, 97, 19, 260);
    lblPathHeading = makeLabel(QStringLiteral("Document Path:"), grpServerInfo, 13, 38);
    lblDocPath = makeLabel(QStringLiteral("Unknown"), grpServerInfo, 97, 38, 260);
    lblStatusHeading = makeLabel(QStringLiteral("Status:"), grpServerInfo, 13, 57);
    lblStatus = makeLabel(QStringLiteral("Not Connected"), grpServerInfo, 57, 57, 150);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    setTextColour(lblStatus, QColor(255, 0, 0));

    grpOptions = new QGroupBox(QStringLiteral("Options"), client);
    grpOptions->setGeometry(375, 4, 154, 82);
    lblDestinationHeading = makeLabel(QStringLiteral("Destination:"), grpOptions, 13, 35);
    cmboDBList = new QComboBox(grpOptions);
    cmboDBList->setGeometry(80, 32, 57, 21);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite rows?"), grpOptions);
    chkOverwrite->setGeometry(184, 21, 97, 17);
    chkOverwrite->setChecked(false);
    // Hidden and unticked, so RunCommand passes false for overwrite unless code ticks the box.
    chkOverwrite->setVisible(false);

    lblCommand = makeLabel(QStringLiteral(" Command List"), client, 8, 91);
    lblCommand->setVisible(false);
    Label1 = makeLabel(QStringLiteral(" Results Window"), client, 179, 91);
    Label1->setVisible(false);
    listProcessSelector = makeHiddenList(client, QRect(7, 106, 169, 462));
    // Mouse events of an item view arrive at its viewport, not at the list itself, so the filter
    // has to sit there.
    listProcessSelector->viewport()->installEventFilter(this);
    listMainResultsWindow = makeHiddenList(client, QRect(180, 106, 486, 462));

    cmdExportTemplates = menuBar()->addAction(QStringLiteral("&Export Templates"));
    cmdShowClient = menuBar()->addAction(QStringLiteral("&Show Client"));
    cmdShowClient->setVisible(false);
    cmdExit = menuBar()->addAction(QStringLiteral("E&xit"));
    cmdExit->setVisible(false);

    // Ties the window to the size its layout asks for. The adjustSize call must come before the
    // centring, which works from the window's current size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    centreOnScreen(*this);

    // activated fires only for the user's choice, never for a change made in code.
    connect(cmboDBList, &QComboBox::activated, this, &TfrmMain::cmboDBListChange);
    connect(cmdExportTemplates, &QAction::triggered, this, &TfrmMain::cmdExportTemplatesClick);
    connect(cmdShowClient, &QAction::triggered, this, &TfrmMain::cmdShowClientClick);
    connect(cmdExit, &QAction::triggered, this, &TfrmMain::cmdExitClick);
}

// Keeps the addresses only: both windows must outlive this one or at least its use of them. The
// handlers test for null, so a missing companion means that nothing opens.
void TfrmMain::setCompanions(TfrmClientScreen &clientScreen, TfrmExport &exportForm)
{
    m_frmClientScreen = &clientScreen;
    m_frmExport = &exportForm;
}

void TfrmMain::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    // The work hides this window, which Qt does not allow inside its own paint.
    if (FirstPaint)
        QTimer::singleShot(0, this, &TfrmMain::FormPaint);
}

void TfrmMain::FormPaint()
{
    // Several paints can each queue a call before the first one has run; once the start-up work is
    // done, the remaining calls stop here.
    if (!FirstPaint)
        return;
    try {
        SetConnectionParams(m_ctx, m_ctx.CurrentDatabase);
        // An open without a database only proves the server and the login.
        m_ctx.conDestination.Open();
        lblServerName->setText(m_ctx.site.ServerID);
        lblDocPath->setText(m_ctx.site.DocPath);
        cmboDBList->addItems(databaseNames(m_ctx.site.DatabaseCount));
        // Choosing the entry in code does not run cmboDBListChange, so CurrentDatabase is set and
        // the database connected by hand below.
        cmboDBList->setCurrentIndex(0);
        m_ctx.CurrentDatabase = cmboDBList->currentText();
        if (m_ctx.conDestination.Connected())
            ConnectDatabase(m_ctx, m_ctx.CurrentDatabase);
    } catch (const DatabaseCountError &e) {
        // The results line and the disabled list come first, because the box that follows is modal
        // and holds up everything after it.
        reportStartUpFailure();
        // It names no login, and the fixed text alone would send the
        // administrator to the wrong setting.
        showError(e.text());
    } catch (const NotRegularFileError &e) {
        // A site file that is a FIFO or a device: the text names the file only.
        reportStartUpFailure();
        showError(e.text());
    } catch (...) {
        reportStartUpFailure();
    }
    // Cleared after a failed start too, so the work is not tried again on the next paint. From
    // here on FormClose may drop the staging tables; before this point they have not been created.
    FirstPaint = false;
    // A failing create is shown, and the install screen still takes over.
    reportErrors([this] { FillCommandList(); });
    hide();
    if (m_frmClientScreen)
        m_frmClientScreen->show();
}

void TfrmMain::reportStartUpFailure()
{
    // Never the error's own text: it may carry the login.
    ShowResult(m_ctx, QStringLiteral("ERROR: Database connection failed. Please check that your username and "
                                     "password are correct."));
    // Stays disabled until showConnectionStatus reports a connection.
    listProcessSelector->setEnabled(false);
}

// Creates the staging tables only on an open connection, but lists the commands either way. If the
// create raises an error, the list stays empty, as the names are added after it.
void TfrmMain::FillCommandList()
{
    if (m_ctx.conDestination.Connected())
        stagingTables(m_ctx, QStringLiteral("create"));
    for (const Command &command : commandList())
        listProcessSelector->addItem(command.name);
}

// The row of the first selected entry, or -1 without a selection; RunCommand answers -1 with a
// message instead of an index into the list.
int TfrmMain::selectedCommand() const
{
    const QList<QListWidgetItem *> selected = listProcessSelector->selectedItems();
    return selected.isEmpty() ? -1 : listProcessSelector->row(selected.first());
}

void TfrmMain::RunCommand()
{
    // Clears the previous result first, so that an old message is not taken for the outcome of
    // this command.
    ShowResult(m_ctx, QString());
    const int index = selectedCommand();
    if (index < 0 || index >= int(commandList().size())) {
        ShowResult(m_ctx, QStringLiteral("No actions associated with command."));
        return;
    }
    commandList()[index].run(m_ctx, chkOverwrite->isChecked());
}

// Reached through QtUi::showConnectionStatus. Besides the text and its colour it switches the
// command list, so commands are offered only while connected.
void TfrmMain::showConnectionStatus(bool connected)
{
    lblStatus->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    setTextColour(lblStatus, connected ? QColor(0, 128, 0) : QColor(255, 0, 0));
    listProcessSelector->setEnabled(connected);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Also a double click beside the entries, which runs with no selection.
    if (watched == listProcessSelector->viewport() && event->type() == QEvent::MouseButtonDblClick)
        listProcessSelectorDblClick();
    // The double click is passed on as well, so the list still handles it in its own way.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::listProcessSelectorDblClick()
{
    reportErrors([this] { RunCommand(); });
}

void TfrmMain::cmboDBListChange()
{
    reportErrors([this] { ChangeDatabase(m_ctx, cmboDBList->currentText()); });
}

void TfrmMain::cmdExportTemplatesClick()
{
    if (m_frmExport)
        reportErrors([this] { m_frmExport->open(); });
}

void TfrmMain::cmdShowClientClick()
{
    if (m_frmClientScreen)
        m_frmClientScreen->show();
}

void TfrmMain::cmdExitClick()
{
    close();
}

// Undoes the create of FillCommandList. Before the start-up work has finished there is nothing to
// drop, and without a connection there is no way to do it.
void TfrmMain::FormClose()
{
    if (FirstPaint || !m_ctx.conDestination.Connected())
        return;
    stagingTables(m_ctx, QStringLiteral("drop"));
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A failing drop is shown, and the program ends all the same.
    reportErrors([this] { FormClose(); });
    event->accept();
    // Ends the event loop explicitly, so the program stops even while other windows are still
    // open.
    QCoreApplication::exit(0);
}
