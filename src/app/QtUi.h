#pragma once

#include "site/Ui.h"

#include <QPointer>

class QListWidget;
class TfrmMain;

// The Ui of the windows: the install screen's results line, the main
// window's connection state, and modal boxes titled with the application
// title.
class QtUi : public Ui {
public:
    // The windows exist only after the context that holds this Ui.
    void attach(QListWidget *resultsLine, TfrmMain *mainWindow);

    void ShowResult(const QString &message) override;
    bool askYesNo(const QString &message) override;
    Answer askYesNoAll(const QString &message) override;
    void inform(const QString &message) override;
    QString inputText(const QString &caption, const QString &prompt) override;
    void processEvents() override;
    void setBusyCursor(bool busy) override;
    void showConnectionStatus(bool connected) override;

private:
    QPointer<QListWidget> m_resultsLine;
    QPointer<TfrmMain> m_mainWindow;
};
