#pragma once

#include <QMainWindow>

class Context;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class TfrmClientScreen;
class TfrmExport;

// The main window. It holds the connection's controls and the command list,
// does the start-up work on its first paint and then hides for good, showing
// the install screen instead. Closing it ends the program.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(Context &ctx, QWidget *parent = nullptr);

    // The windows it shows; they are created after it.
    void setCompanions(TfrmClientScreen &clientScreen, TfrmExport &exportForm);

    // Creates the staging tables when connected and lists the commands.
    void FillCommandList();
    // Runs the command selected in the command list.
    void RunCommand();
    // lblStatus and the command list after a connect.
    void showConnectionStatus(bool connected);

    bool FirstPaint = true;

    QGroupBox *grpServerInfo;
    QLabel *lblServerHeading;
    QLabel *lblServerName;
    QLabel *lblPathHeading;
    QLabel *lblDocPath;
    QLabel *lblStatusHeading;
    QLabel *lblStatus;
    QGroupBox *grpOptions;
    QLabel *lblDestinationHeading;
    QComboBox *cmboDBList;
    QCheckBox *chkOverwrite;
    QLabel *lblCommand;
    QLabel *Label1;
    QListWidget *listProcessSelector;
    QListWidget *listMainResultsWindow;
    QAction *cmdExportTemplates;
    QAction *cmdShowClient;
    QAction *cmdExit;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormPaint();
    void reportStartUpFailure();
    void FormClose();
    void listProcessSelectorDblClick();
    void cmboDBListChange();
    void cmdExportTemplatesClick();
    void cmdShowClientClick();
    void cmdExitClick();
    int selectedCommand() const;

    Context &m_ctx;
    TfrmClientScreen *m_frmClientScreen = nullptr;
    TfrmExport *m_frmExport = nullptr;
};
