#include "QtUi.h"

#include "MessageBoxes.h"
#include "main.h"

#include <QApplication>
#include <QInputDialog>
#include <QListWidget>

void QtUi::Attach(QListWidget *resultsLine, TfrmMain *mainWindow)
{
    m_resultsLine = resultsLine;
    m_mainWindow = mainWindow;
}

void QtUi::ShowResult(const QString &message)
{
    if (!m_resultsLine)
        return;
    m_resultsLine->clear();
    m_resultsLine->addItem(message);
    // The caller goes on working without returning to the event loop.
    m_resultsLine->repaint();
}

bool QtUi::AskYesNo(const QString &message)
{
    return MessageBoxes::Show(QMessageBox::Question, message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Ui::Answer QtUi::AskYesNoAll(const QString &message)
{
    switch (MessageBoxes::Show(QMessageBox::Question, message,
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

void QtUi::Inform(const QString &message)
{
    MessageBoxes::Show(QMessageBox::Information, message, QMessageBox::Ok);
}

QString QtUi::InputText(const QString &caption, const QString &prompt)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}

void QtUi::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void QtUi::SetBusyCursor(bool busy)
{
    // The override cursors stack, so nested busy scopes restore in turn.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUi::ShowConnectionStatus(bool connected)
{
    if (m_mainWindow)
        m_mainWindow->ShowConnectionStatus(connected);
}
