#pragma once

#include <QWidget>

class Context;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class TfrmMain;

// The install screen, the window a user works with: the target database,
// the label that starts an install, and the results line.
class TfrmClientScreen : public QWidget {
    Q_OBJECT

public:
    TfrmClientScreen(Context &ctx, TfrmMain &frmMain, QWidget *parent = nullptr);

    bool FirstPaint = true;
    // Set while an install runs; the screen cannot be closed meanwhile.
    bool Busy = false;

    QLabel *imgLogo;
    QLabel *Label1;
    QComboBox *cmboDBSelect;
    QLabel *imgGo;
    QLabel *cmdGO;
    QFrame *Shape1;
    QListWidget *listMainResultsWindow;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormPaint();
    void cmboDBSelectChange();
    void cmdGOMouseMove();
    void FormMouseMove();
    void cmdGOClick();
    bool FormCloseQuery() const;
    void FormClose();
    void setGoUnderlined(bool underlined);

    Context &m_ctx;
    TfrmMain &m_frmMain;
};
