/*
 * Serves the core's messages and questions on the standard streams. Text for people goes to m_out,
 * documents for scripts to m_data and errors to m_err; all whole lines pass through write, which
 * first removes a progress line still on the screen. Questions are answered from m_answers when a
 * fixed answer is set, and otherwise read from m_in by ask. The quiet and echo flags decide what
 * is printed, but do not silence a question that has to be asked.
 */
#include "app/TerminalUi.h"

#include <unistd.h>

namespace {

// A box's lines are separated by CR, as the windows show them.
QStringList boxLines(const QString &message)
{
    QString text = message;
    // Pairs go first: replacing single CRs first would turn "a\r\nb" into three lines with an
    // empty one in the middle.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

} // namespace

TerminalUi::TerminalUi(std::FILE *in, std::FILE *out, std::FILE *err)
    : m_in(in),
      m_out(out),
      m_data(out),
      m_err(err),
      m_outIsTerminal(::isatty(::fileno(out)) == 1)
{}

bool TerminalUi::canAsk() const
{
    return ::isatty(::fileno(m_in)) == 1;
}

void TerminalUi::write(std::FILE *stream, const QString &text)
{
    clearProgress();
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void TerminalUi::clearProgress()
{
    if (!m_progressShown)
        return;
    // Returns to the start of the line and erases to its end, which works because the progress
    // line is written without a newline.
    std::fputs("\r\x1b[K", m_out);
    std::fflush(m_out);
    m_progressShown = false;
}

void TerminalUi::setTextToError()
{
    // Must come before the switch, since clearProgress writes to m_out and the progress line
    // stands on the old stream.
    clearProgress();
    m_out = m_err;
    m_outIsTerminal = ::isatty(::fileno(m_err)) == 1;
}

void TerminalUi::printData(const QString &document)
{
    write(m_data, document);
}

void TerminalUi::print(const QString &line, bool summary)
{
    if (!m_quiet || summary)
        write(m_out, line);
}

void TerminalUi::printError(const QString &text)
{
    write(m_err, QStringLiteral("error: ") + text);
}

void TerminalUi::ShowResult(const QString &message)
{
    // The last two messages are kept even when echo is off or quiet is on, so that recentResults
    // can still explain an error.
    m_recentResults << message;
    while (m_recentResults.size() > 2)
        m_recentResults.removeFirst();
    if (m_echo && !m_quiet)
        write(m_out, message);
}

void TerminalUi::inform(const QString &message)
{
    if (m_echo && !m_quiet) {
        for (const QString &line : boxLines(message))
            write(m_out, line);
    }
}

// The command line passes its answers to the core; it has no input box.
QString TerminalUi::inputText(const QString &, const QString &)
{
    return {};
}

void TerminalUi::printAnswered(const QString &message, const QString &answer)
{
    if (!m_echo || m_quiet)
        return;
    for (const QString &line : boxLines(message))
        write(m_out, line);
    write(m_out, QStringLiteral("> ") + answer);
}

// Gives the position of the typed letter in choices: with "yna", y is 0, n is 1 and a is 2.
// Callers depend on that order.
int TerminalUi::ask(const QString &message, const QString &choices)
{
    // The question goes where the user looks: standard output on a terminal,
    // else standard error, so a piped output never swallows it.
    std::FILE *prompt = m_outIsTerminal ? m_out : m_err;
    for (const QString &line : boxLines(message))
        write(prompt, line);
    const QString question = choices.contains(QLatin1Char('a')) ? QStringLiteral("[y]es, [n]o or [a]ll? ")
                                                                : QStringLiteral("[y]es or [n]o? ");
    for (;;) {
        clearProgress();
        std::fputs(question.toUtf8().constData(), prompt);
        std::fflush(prompt);
        char buffer[256];
        if (!std::fgets(buffer, sizeof buffer, m_in)) {
            std::fputs("\n", prompt);
            // End of input is no answer: askYesNo takes the -1 as No, askYesNoAll as Closed.
            return -1;
        }
        const QString answer = QString::fromLocal8Bit(buffer).trimmed().toLower();
        // Accepts a single letter or the whole word, in either case: "Y" and "yes" pass, "yep" is
        // asked again, and "all" passes only if choices contains a.
        if (answer.size() >= 1 && choices.contains(answer.at(0)) &&
            (answer.size() == 1 || answer == QLatin1String("yes") || answer == QLatin1String("no") ||
             answer == QLatin1String("all")))
            return choices.indexOf(answer.at(0));
    }
}

bool TerminalUi::askYesNo(const QString &message)
{
    switch (m_answers) {
    case Answers::Yes:
        printAnswered(message, QStringLiteral("Yes (--yes)"));
        return true;
    case Answers::No:
        printAnswered(message, QStringLiteral("No (--no)"));
        return false;
    case Answers::Ask:
        break;
    }
    return ask(message, QStringLiteral("yn")) == 0;
}

Ui::Answer TerminalUi::askYesNoAll(const QString &message)
{
    switch (m_answers) {
    case Answers::Yes:
        printAnswered(message, QStringLiteral("Yes (--yes)"));
        // A fixed yes answers Yes, not All, and the question is printed with its answer.
        return Answer::Yes;
    case Answers::No:
        printAnswered(message, QStringLiteral("No (--no)"));
        return Answer::No;
    case Answers::Ask:
        break;
    }
    switch (ask(message, QStringLiteral("yna"))) {
    case 0:
        return Answer::Yes;
    case 1:
        return Answer::No;
    case 2:
        return Answer::All;
    default:
        return Answer::Closed;
    }
}

void TerminalUi::showProgress(int done, int total)
{
    if (!m_outIsTerminal || m_quiet)
        return;
    // The full count removes the line instead of showing it: 3 of 10 is drawn, 10 of 10 clears. A
    // total of 0 also ends here.
    if (done >= total) {
        clearProgress();
        return;
    }
    std::fprintf(m_out, "\r\x1b[KInstalling templates: %d / %d", done, total);
    std::fflush(m_out);
    m_progressShown = true;
}
