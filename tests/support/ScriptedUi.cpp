/*
 * Records each message before it takes the next scripted answer, so the log shows a question even
 * when no answer was queued for it.
 */
#include "ScriptedUi.h"

void ScriptedUi::ShowResult(const QString &message)
{
    results << message;
    log << QStringLiteral("result: ") + message;
}

Ui::Answer ScriptedUi::next()
{
    // Runs before the queue is looked at, so the callback can still add the answer to this very
    // question.
    if (whileAsking)
        whileAsking();
    // askYesNo turns this Closed into false, the same as a No.
    if (answers.empty())
        return Answer::Closed;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

bool ScriptedUi::askYesNo(const QString &message)
{
    log << QStringLiteral("yesno: ") + message;
    return next() == Answer::Yes;
}

Ui::Answer ScriptedUi::askYesNoAll(const QString &message)
{
    log << QStringLiteral("yesnoall: ") + message;
    return next();
}

void ScriptedUi::inform(const QString &message)
{
    log << QStringLiteral("inform: ") + message;
}

QString ScriptedUi::inputText(const QString &caption, const QString &prompt)
{
    log << QStringLiteral("input: %1: %2").arg(caption, prompt);
    if (inputs.empty())
        return {};
    const QString text = inputs.front();
    inputs.pop_front();
    return text;
}
