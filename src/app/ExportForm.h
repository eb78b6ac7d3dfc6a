#pragma once

#include <QWidget>

class Context;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class TemplateSelectorModel;

// The export window: picks the templates of one matter type and writes them
// as a template package.
class TfrmExport : public QWidget {
    Q_OBJECT

public:
    explicit TfrmExport(Context &ctx, QWidget *parent = nullptr);

    // Opens the window from the main window's menu, every tick cleared; its
    // first paint then asks for the matter type.
    void open();

    bool FirstPaint = true;

    QPushButton *cmdExport;
    QPushButton *btnAll;
    QPushButton *chkNone;
    QTableView *gridTemplateSelector;
    QGroupBox *grpLabel;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLineEdit *edtUDF_Labels;
    QLineEdit *edtCalc_Labels;
    QStatusBar *StatusBar1;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void FormPaint();
    void openingWork();
    void btnAllClick();
    void chkNoneClick();
    void cmdExportClick();
    void gridTemplateSelectorRowChange(int row);
    void followSelector(int row);

    Context &m_ctx;
    TemplateSelectorModel *m_selector;
};
