/*
 * Shows the install screen, where the user picks a database and clicks a label to install the
 * package. The constructor places the widgets at fixed pixel positions, and the first paint fills
 * the database list. A choice is copied to the main window's list before the database is changed.
 * The label's mouse events come through an event filter, which turns them into underlining and
 * clicks. While an install runs, Busy keeps the window from closing; at other times closing it
 * closes the main window too.
 */
#include "app/ClientScreen.h"

#include "app/ErrorReport.h"
#include "app/WindowPlacement.h"
#include "app/main.h"
#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "site/lib_DBConnect.h"
#include "site/lib_Global.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScopeGuard>

// The pictures live in a static library, which the linker would leave out
// unless something refers to them.
static void loadPictures()
{
    // Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay outside the
    // unnamed one below.
    Q_INIT_RESOURCE(resources);
}

namespace {

// The style sheets below repeat this colour as rgb(4, 25, 88), so a change has to be made there
// too.
const QColor kBackground(4, 25, 88);

QLabel *makePicture(const QString &resource, QWidget *parent, const QRect &place)
{
    auto *picture = new QLabel(parent);
    picture->setGeometry(place);
    picture->setPixmap(QPixmap(resource));
    return picture;
}

// Tahoma, or a face of about its width where it is missing.
QFont screenFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setPointSize(8);
    return font;
}

QLabel *makeWhiteLabel(const QString &text, QWidget *parent, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->move(x, y);
    // No layout manages the label, so it must take its size from its text here.
    label->adjustSize();
    return label;
}

} // namespace

TfrmClientScreen::TfrmClientScreen(Context &ctx, TfrmMain &frmMain, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx),
      m_frmMain(frmMain)
{
    setWindowTitle(QStringLiteral("Tandrix Precedent import (version 2.3)"));
    setFixedSize(659, 237);
    setFont(screenFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setAutoFillBackground(true);
    // Without tracking, Qt sends move events only while a button is held, and the underline could
    // not follow the pointer.
    setMouseTracking(true);

    // The pictures must be registered before the first one is loaded from a ":/" path.
    loadPictures();
    imgLogo = makePicture(QStringLiteral(":/logo.png"), this, QRect(8, 48, 265, 89));
    Label1 = makeWhiteLabel(QStringLiteral("Select Database"), this, 307, 173);

    cmboDBSelect = new QComboBox(this);
    cmboDBSelect->setGeometry(395, 170, 47, 21);
    cmboDBSelect->setEditable(true);
    // Typed text selects an entry only when it names one; it never becomes one.
    cmboDBSelect->setInsertPolicy(QComboBox::NoInsert);
    cmboDBSelect->setStyleSheet(QStringLiteral("QComboBox, QComboBox QLineEdit { background: rgb(4, 25, 88); "
                                               "color: white; }"));

    imgGo = makePicture(QStringLiteral(":/go.png"), this, QRect(464, 168, 33, 25));

    cmdGO = makeWhiteLabel(QStringLiteral("Click here to install templates"), this, 499, 173);
    // At least 139 pixels wide, so that a narrower font does not shrink the area that can be
    // clicked.
    cmdGO->resize(qMax(cmdGO->width(), 139), cmdGO->height());
    cmdGO->setCursor(Qt::PointingHandCursor);
    cmdGO->setMouseTracking(true);
    cmdGO->installEventFilter(this);

    Shape1 = new QFrame(this);
    Shape1->setGeometry(8, 204, 642, 2);
    Shape1->setStyleSheet(QStringLiteral("background: white;"));

    listMainResultsWindow = new QListWidget(this);
    listMainResultsWindow->setGeometry(8, 213, 635, 17);
    listMainResultsWindow->setFrameShape(QFrame::NoFrame);
    listMainResultsWindow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listMainResultsWindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listMainResultsWindow->setSelectionMode(QAbstractItemView::NoSelection);
    listMainResultsWindow->setFocusPolicy(Qt::NoFocus);
    listMainResultsWindow->setStyleSheet(QStringLiteral("QListWidget { background: rgb(4, 25, 88); "
                                                        "color: rgb(221, 221, 221); } "
                                                        "QListWidget::item { height: 13px; padding: 0; }"));
    listMainResultsWindow->addItem(QStringLiteral("<output>"));

    centreOnScreen(*this);

    // activated fires for the user's choice only, never for a change made in code.
    connect(cmboDBSelect, &QComboBox::activated, this, &TfrmClientScreen::cmboDBSelectChange);
}

void TfrmClientScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    FormPaint();
}

void TfrmClientScreen::FormPaint()
{
    // Later paints stop here. Otherwise each would add the names again and set the user's choice
    // back to the first entry.
    if (!FirstPaint)
        return;
    cmboDBSelect->addItems(databaseNames(m_ctx.site.DatabaseCount));
    cmboDBSelect->setCurrentIndex(0);
    FirstPaint = false;
}

// Copies the position and not the text, so both lists must hold the same databases in the same
// order. The name used for the change is then read from the main window's list.
void TfrmClientScreen::cmboDBSelectChange()
{
    // Setting the index in code does not run the main window's change handler.
    m_frmMain.cmboDBList->setCurrentIndex(cmboDBSelect->currentIndex());
    reportErrors([this] { ChangeDatabase(m_ctx, m_frmMain.cmboDBList->currentText()); });
}

// Returning true ends an event here, while the rest go on to the label as usual.
bool TfrmClientScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmdGO) {
        if (event->type() == QEvent::MouseMove) {
            // A disabled label is no link.
            if (cmdGO->isEnabled())
                cmdGOMouseMove();
            return true;
        }
        if (event->type() == QEvent::EnabledChange) {
            if (cmdGO->isEnabled()) {
                cmdGO->setCursor(Qt::PointingHandCursor);
            } else {
                // The label is disabled by the click itself, with the pointer still over it, so
                // the hand and the underline have to be taken away here and not by a mouse move.
                cmdGO->unsetCursor();
                setGoUnderlined(false);
            }
        }
        // The click counts on release and only inside the label, so the user can still cancel by
        // dragging off it.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Filters see the events of a disabled label too.
            if (mouse->button() == Qt::LeftButton && cmdGO->isEnabled() &&
                cmdGO->rect().contains(mouse->position().toPoint())) {
                cmdGOClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmClientScreen::mouseMoveEvent(QMouseEvent *event)
{
    // childAt finds nothing over the bare background, so the underline is cleared only there and
    // not over another widget.
    if (!childAt(event->position().toPoint()))
        FormMouseMove();
    QWidget::mouseMoveEvent(event);
}

void TfrmClientScreen::cmdGOMouseMove()
{
    setGoUnderlined(true);
}

void TfrmClientScreen::FormMouseMove()
{
    setGoUnderlined(false);
}

void TfrmClientScreen::setGoUnderlined(bool underlined)
{
    QFont font = cmdGO->font();
    font.setUnderline(underlined);
    cmdGO->setFont(font);
}

void TfrmClientScreen::cmdGOClick()
{
    // Nothing has run, so the user may pick the database again once the
    // other copy is done.
    if (!m_ctx.conDestination.lockRefusal().isEmpty()) {
        showError(m_ctx.conDestination.lockRefusal() +
                  QStringLiteral(" Nothing was installed. Pick the database again when the other copy has finished."));
        return;
    }
    reportErrors([this] {
        BusyCursor hourglass(m_ctx.ui);
        Busy = true;
        // Runs after an exception as well as a normal return; otherwise a failed install would
        // leave a window that refuses to close.
        const auto clearBusy = qScopeGuard([this] { Busy = false; });
        // One install per run of the program.
        cmboDBSelect->setEnabled(false);
        // Neither control is enabled again in this class, even when the install fails.
        cmdGO->setEnabled(false);
        u_DocImport::installPackage(m_ctx);
    });
}

bool TfrmClientScreen::FormCloseQuery() const
{
    // A close request can arrive during an install if events are handled then, and closeEvent uses
    // this answer to refuse it.
    return !Busy;
}

void TfrmClientScreen::FormClose()
{
    m_frmMain.close();
}

void TfrmClientScreen::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
