#pragma once

#include <QString>

// A stop asked for by a signal (Ctrl+C, a shutdown, a closed terminal). The
// handlers only note it; the run ends at the next place where nothing is
// half-done, which asks stopIfRequested(). A second signal ends the program
// at once, as it would without the handlers.
namespace StopRequest {

// Catches SIGINT, SIGTERM and SIGHUP (Ctrl+C and Ctrl+Break on Windows).
void installHandlers();

// The signal that asked to stop, 0 while none has.
int requestedBy();

// Raises RunStopped when a stop has been asked for.
void stopIfRequested();

// "SIGINT" and the like.
QString signalName(int signal);

// For tests: asks to stop as the signal would, or forgets the request (0).
void setForTest(int signal);

} // namespace StopRequest
