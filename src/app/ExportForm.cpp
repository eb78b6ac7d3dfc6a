/*
 * Builds the export window and passes its clicks on to ExportTemplates, with m_selector as the
 * shared list of templates, their ticks and the current row. Each opening prepares the selector,
 * sets FirstPaint and shows the window; the first paint then queues the question for the matter
 * type, and the window closes again if that step does not report ready. The grid and the selector
 * each have a current row, and two handlers keep them in step in both directions. Work that can
 * raise an error runs through reportErrors, so a failure ends in a box and the window stays
 * usable.
 */
#include "app/ExportForm.h"

#include "app/ErrorReport.h"
#include "app/WindowPlacement.h"
#include "export/ExportTemplates.h"
#include "export/TemplateSelectorModel.h"
#include "site/lib_Global.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace {

// A face of the stated family, or one of about its width where it is missing.
QFont font8(const QString &family, bool bold = false)
{
    QFont font;
    font.setFamilies(
        {family, QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

QPushButton *makeButton(const QString &text, QWidget *parent, const QRect &place)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(place);
    return button;
}

QLabel *makeLabel(const QString &text, QWidget *parent, int x, int y, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TfrmExport::TfrmExport(Context &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx),
      m_selector(new TemplateSelectorModel(ctx.conDestination, this))
{
    setWindowTitle(QStringLiteral("Export Templates (version 2.3)"));
    setFixedSize(463, 586);
    const QFont plain = font8(QStringLiteral("MS Sans Serif"));
    setFont(plain);

    cmdExport = makeButton(QStringLiteral("Export Templates"), this, QRect(16, 8, 121, 25));
    cmdExport->setFont(font8(QStringLiteral("Tahoma")));
    btnAll = makeButton(QStringLiteral("Check All"), this, QRect(216, 8, 75, 25));
    chkNone = makeButton(QStringLiteral("Check None"), this, QRect(296, 8, 75, 25));

    gridTemplateSelector = new QTableView(this);
    gridTemplateSelector->setGeometry(16, 40, 433, 433);
    gridTemplateSelector->setFont(font8(QStringLiteral("Tahoma")));
    gridTemplateSelector->setModel(m_selector);
    gridTemplateSelector->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTemplateSelector->setSelectionMode(QAbstractItemView::SingleSelection);
    gridTemplateSelector->verticalHeader()->hide();
    QHeaderView *titles = gridTemplateSelector->horizontalHeader();
    titles->setFont(font8(QStringLiteral("Tahoma"), true));
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths follow the grid's own font, set above: room for 4 average characters in the tick
    // column and 60 in the name column, plus a margin on both sides and 2 pixels.
    const int charWidth = gridTemplateSelector->fontMetrics().averageCharWidth();
    const int padding = 2 * gridTemplateSelector->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
    titles->resizeSection(TemplateSelectorModel::TickColumn, 4 * charWidth + padding);
    titles->resizeSection(TemplateSelectorModel::NameColumn, 60 * charWidth + padding);

    grpLabel = new QGroupBox(QStringLiteral("Export Labels"), this);
    grpLabel->setGeometry(16, 480, 433, 81);
    grpLabel->setFont(font8(QStringLiteral("MS Sans Serif"), true));
    Label1 = makeLabel(QStringLiteral("(Leave blank to skip either)"), grpLabel, 265, 0, plain);
    Label2 = makeLabel(QStringLiteral("UDF Labels"), grpLabel, 24, 24, grpLabel->font());
    Label3 = makeLabel(QStringLiteral("Calc Labels"), grpLabel, 24, 48, grpLabel->font());
    edtUDF_Labels = new QLineEdit(grpLabel);
    edtUDF_Labels->setGeometry(112, 20, 241, 21);
    edtUDF_Labels->setFont(plain);
    edtCalc_Labels = new QLineEdit(grpLabel);
    edtCalc_Labels->setGeometry(112, 44, 241, 21);
    edtCalc_Labels->setFont(plain);

    StatusBar1 = new QStatusBar(this);
    // height() and width() already give the fixed size set at the top, so the bar starts at 586 -
    // 19 = 567, just below the label group, which ends at 480 + 81 = 561.
    StatusBar1->setGeometry(0, height() - 19, width(), 19);
    StatusBar1->setSizeGripEnabled(false);

    // The main window, centred on the screen, is hidden by now.
    centreOnScreen(*this);

    connect(cmdExport, &QPushButton::clicked, this, &TfrmExport::cmdExportClick);
    connect(btnAll, &QPushButton::clicked, this, &TfrmExport::btnAllClick);
    connect(chkNone, &QPushButton::clicked, this, &TfrmExport::chkNoneClick);
    // setModel gives the view a new selection model, so this connection has to come after it;
    // another setModel later would leave it on the old one.
    connect(gridTemplateSelector->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { gridTemplateSelectorRowChange(current.row()); });
    connect(m_selector, &TemplateSelectorModel::currentRowMoved, this, &TfrmExport::followSelector);
}

// The selector is prepared before the window appears, so an error there reaches the caller with
// nothing shown. FirstPaint is set on each opening so that the matter type is asked again, and
// update() requests the paint that this depends on even if the window was already visible.
void TfrmExport::open()
{
    ExportTemplates::openExport(m_ctx, *m_selector);
    FirstPaint = true;
    show();
    update();
}

void TfrmExport::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    FormPaint();
}

void TfrmExport::FormPaint()
{
    if (!FirstPaint)
        return;
    // Cleared first: the work runs once per opening, whatever happens in it.
    FirstPaint = false;
    // Its boxes are modal; they open after the paint, not inside it.
    QTimer::singleShot(0, this, &TfrmExport::openingWork);
}

// Runs from the event loop after the first paint. The answer is passed on as it is, blank or not;
// ExportTemplates decides whether the window can go on.
void TfrmExport::openingWork()
{
    const QString answer = m_ctx.ui.inputText(QStringLiteral("Matter Type"),
                                              QStringLiteral("Please enter the Matter Type you want to export:"));
    reportErrors([this, &answer] {
        if (!ExportTemplates::openingWork(m_ctx, *m_selector, answer).ready)
            close();
    });
}

void TfrmExport::btnAllClick()
{
    reportErrors([this] { ExportTemplates::setAllTicks(m_ctx, *m_selector, true); });
}

void TfrmExport::chkNoneClick()
{
    reportErrors([this] { ExportTemplates::setAllTicks(m_ctx, *m_selector, false); });
}

void TfrmExport::cmdExportClick()
{
    // The list writer lets the window handle clicks while it writes: the
    // buttons and the ticks wait until the run is over.
    const QList<QWidget *> locked{cmdExport, btnAll, chkNone, gridTemplateSelector};
    for (QWidget *control : locked)
        control->setEnabled(false);
    // Unlocks on every way out. reportErrors returns only after its error box is closed, so the
    // controls stay locked while that box is open.
    const auto unlock = qScopeGuard([&locked] {
        for (QWidget *control : locked)
            control->setEnabled(true);
    });
    reportErrors(
        [this] { ExportTemplates::exportRun(m_ctx, *m_selector, edtUDF_Labels->text(), edtCalc_Labels->text()); });
}

// Tells the selector which row the user moved to. The selector may refuse and stay on its old row;
// the grid is then moved back, but through the event loop, because the selection model is still in
// the middle of its own change here. Row -1 means that the grid has no current row.
void TfrmExport::gridTemplateSelectorRowChange(int row)
{
    if (row < 0)
        return;
    reportErrors([this, row] { m_selector->setCurrentRow(row); });
    // A tick that could not be stored keeps its row current.
    if (m_selector->currentRow() != row)
        QTimer::singleShot(0, this, [this] { followSelector(m_selector->currentRow()); });
}

void TfrmExport::followSelector(int row)
{
    // Keeps a row past the end away from the grid: with an empty list even row 0 fails the test
    // and nothing moves.
    if (row < m_selector->rowCount())
        gridTemplateSelector->setCurrentIndex(m_selector->index(row, TemplateSelectorModel::TickColumn));
}
