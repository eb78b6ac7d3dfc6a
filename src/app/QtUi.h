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
    void Attach(QListWidget *resultsLine, TfrmMain *mainWindow);

    void ShowResult(const QString &message) override;
    bool AskYesNo(const QString &message) override;
    Answer AskYesNoAll(const QString &message) override;
    void Inform(const QString &message) override;
    QString InputText(const QString &caption, const QString &prompt) override;
    void ProcessEvents() override;
    void SetBusyCursor(bool busy) override;
    void ShowConnectionStatus(bool connected) override;

private:
    QPointer<QListWidget> m_resultsLine;
    QPointer<TfrmMain> m_mainWindow;
};
