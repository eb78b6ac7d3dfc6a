#pragma once

#include <QString>

// The only way the core talks to the user. The windows implement it with Qt
// widgets, the command line with the terminal; tests implement it with
// scripted answers.
class Ui {
public:
    enum class Answer { Yes, No, All, Closed };

    virtual ~Ui() = default;

    // The one-line results list: each message replaces the previous one.
    virtual void ShowResult(const QString &message) = 0;
    // Yes/No confirmation with a question icon; true only for Yes.
    virtual bool askYesNo(const QString &message) = 0;
    // Yes/No/All confirmation.
    virtual Answer askYesNoAll(const QString &message) = 0;
    // A modal box with an OK button.
    virtual void inform(const QString &message) = 0;
    // A text-input box; Cancel gives the empty text.
    virtual QString inputText(const QString &caption, const QString &prompt) = 0;
    // Lets the window handle its pending messages once.
    virtual void processEvents() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // The main window's status label and command list after a connect.
    virtual void showConnectionStatus(bool connected) = 0;
    // How far a long step has come: done of total items. The windows show no
    // such thing, so by default it shows nothing.
    virtual void showProgress(int done, int total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

// Shows the hourglass for a scope, restoring the pointer on every way out.
class BusyCursor {
public:
    explicit BusyCursor(Ui &ui) : m_ui(ui) { m_ui.setBusyCursor(true); }
    ~BusyCursor() { m_ui.setBusyCursor(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    Ui &m_ui;
};
