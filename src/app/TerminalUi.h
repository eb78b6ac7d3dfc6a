#pragma once

#include "site/Ui.h"

#include <QString>
#include <QStringList>
#include <cstdio>

// The Ui of the command line: results lines and boxes on standard output,
// questions on the terminal or answered by --yes / --no, a progress line only
// on a terminal.
class TerminalUi : public Ui {
public:
    enum class Answers { Ask, Yes, No };

    TerminalUi(std::FILE *in = stdin, std::FILE *out = stdout, std::FILE *err = stderr);

    void setAnswers(Answers answers) { m_answers = answers; }
    // Only the summary and errors.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Whether results lines and boxes are printed; plan keeps them to itself.
    void setEcho(bool echo) { m_echo = echo; }
    // A document for scripts on standard output: the text for people goes to
    // standard error from then on.
    void setTextToError();
    void printData(const QString &document);

    // Whether questions can be asked: standard input is a terminal.
    bool canAsk() const;

    // A line of the command line's own: a heading or the summary. Printed
    // also when quiet when summary is set.
    void print(const QString &line, bool summary = false);
    void printError(const QString &text);

    // The last results lines, for an error that only the results line explains.
    QString recentResults() const { return m_recentResults.join(QLatin1Char(' ')); }
    bool connected() const { return m_connected; }

    void ShowResult(const QString &message) override;
    bool askYesNo(const QString &message) override;
    Answer askYesNoAll(const QString &message) override;
    void inform(const QString &message) override;
    QString inputText(const QString &caption, const QString &prompt) override;
    void processEvents() override {}
    void setBusyCursor(bool) override {}
    void showConnectionStatus(bool connected) override { m_connected = connected; }
    void showProgress(int done, int total) override;

private:
    // Asks until one of the choices' letters is typed; -1 at the end of input.
    int ask(const QString &message, const QString &choices);
    void printAnswered(const QString &message, const QString &answer);
    void write(std::FILE *stream, const QString &text);
    void clearProgress();

    std::FILE *m_in;
    std::FILE *m_out;  // text for people
    std::FILE *m_data; // standard output, whatever m_out is
    std::FILE *m_err;
    Answers m_answers = Answers::Ask;
    bool m_quiet = false;
    bool m_echo = true;
    bool m_connected = false;
    bool m_progressShown = false;
    bool m_outIsTerminal = false;
    QStringList m_recentResults;
};
