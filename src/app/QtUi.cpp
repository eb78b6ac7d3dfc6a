/*
 * Carries the core's messages and questions to the windows: results to the attached list,
 * questions and notices to MessageBoxes, the connection state to the main window. Results and
 * connection states that arrive before attach are dropped.
 */
#include "app/QtUi.h"

#include "app/MessageBoxes.h"
#include "app/main.h"

#include <QApplication>
#include <QInputDialog>
#include <QListWidget>

void QtUi::attach(QListWidget *resultsLine, TfrmMain *mainWindow)
{
    m_resultsLine = resultsLine;
    m_mainWindow = mainWindow;
}

void QtUi::ShowResult(const QString &message)
{
    // The pointer is a QPointer, so it is null before attach and again once the list is destroyed.
    if (!m_resultsLine)
        return;
    m_resultsLine->clear();
    m_resultsLine->addItem(message);
    // The caller goes on working without returning to the event loop.
    m_resultsLine->repaint();
}

bool QtUi::askYesNo(const QString &message)
{
    return MessageBoxes::show(QMessageBox::Question, message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Ui::Answer QtUi::askYesNoAll(const QString &message)
{
    // A box closed without a button gives NoButton, which becomes Closed here and so stays
    // distinct from No; askYesNo folds the two together.
    switch (MessageBoxes::show(QMessageBox::Question, message,
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::YesToAll:
        return Answer::All;
    default:
        return Answer::Closed;
    }
}

void QtUi::inform(const QString &message)
{
    MessageBoxes::show(QMessageBox::Information, message, QMessageBox::Ok);
}

QString QtUi::inputText(const QString &caption, const QString &prompt)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, QString(), &ok);
    // Cancel gives an empty string, just as OK on an empty field does; a caller testing for
    // emptiness cannot tell them apart.
    return ok ? text : QString();
}

void QtUi::processEvents()
{
    QCoreApplication::processEvents();
}

void QtUi::setBusyCursor(bool busy)
{
    // The override cursors stack, so nested busy scopes restore in turn.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUi::showConnectionStatus(bool connected)
{
    if (m_mainWindow)
        m_mainWindow->showConnectionStatus(connected);
}
