#include "site/StopRequest.h"

#include "site/Errors.h"

#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Written from a signal handler: a lock-free atomic is the one thing it may touch.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

#ifdef Q_OS_WIN

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    int none = 0;
    // FALSE hands a second event to the default handler, which ends the process.
    return requested.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGBREAK) ? TRUE : FALSE;
}

#else

extern "C" void onSignal(int signal)
{
    int none = 0;
    if (requested.compare_exchange_strong(none, signal))
        return;
    // Asked twice: end now. The signal is blocked while its handler runs, so
    // it takes effect as the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

#endif

} // namespace

namespace StopRequest {

void installHandlers()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A read or write in progress goes on; the run checks at its own places.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

int requestedBy()
{
    return requested.load();
}

void stopIfRequested()
{
    if (const int signal = requestedBy())
        throw RunStopped(signal, signalName(signal));
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
#ifdef SIGBREAK
    case SIGBREAK:
        return QStringLiteral("SIGBREAK");
#endif
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void setForTest(int signal)
{
    requested.store(signal);
}

} // namespace StopRequest
