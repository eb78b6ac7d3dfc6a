#pragma once

#include "site/Ui.h"

#include <QStringList>
#include <deque>
#include <functional>

// A Ui for tests: answers come from queues, every message is recorded.
class ScriptedUi : public Ui {
public:
    // What the user saw, in order: results lines as "result: ...", boxes as
    // "yesno: ...", "yesnoall: ...", "inform: ...", "input: ...".
    QStringList log;
    QStringList results;               // results-line messages only
    std::deque<Answer> answers;        // for askYesNo and askYesNoAll; empty: Closed
    std::function<void()> whileAsking; // runs while a question waits for its answer
    std::deque<QString> inputs;        // for inputText; empty: cancelled
    int processEventsCalls = 0;
    int busyDepth = 0;
    bool connected = false;

    void ShowResult(const QString &message) override;
    bool askYesNo(const QString &message) override;
    Answer askYesNoAll(const QString &message) override;
    void inform(const QString &message) override;
    QString inputText(const QString &caption, const QString &prompt) override;
    void processEvents() override { ++processEventsCalls; }
    void setBusyCursor(bool busy) override { busyDepth += busy ? 1 : -1; }
    void showConnectionStatus(bool isConnected) override { connected = isConnected; }

    QString lastResult() const { return results.isEmpty() ? QString() : results.last(); }

private:
    Answer next();
};

// Yes to every question, whichever a run asks: a killed run leaves rows
// that make the next one ask more.
struct YesToAllUi : ScriptedUi {
    bool askYesNo(const QString &) override { return true; }
    Answer askYesNoAll(const QString &) override { return Answer::All; }
};
