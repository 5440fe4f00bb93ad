// Ctrl-C and SIGTERM end a run cleanly: the handlers only note the signal;
// the run stops starting files, removes what it was writing, says how far it
// got, and then ends by the same signal, so a calling shell sees it.
#pragma once

namespace kavrin::cli {

// Installs the handlers for SIGINT and SIGTERM, and ignores SIGPIPE (a closed
// pipe then shows as a write error with its reason).
void catchInterrupts();

// The signal that asked the run to stop; 0 while none did.
int interruptSignal();
inline bool interrupted() { return interruptSignal() != 0; }

// Ends the process by the signal that interrupted it (with the default
// action restored).  Returns only when no signal came.
void endByInterrupt();

}  // namespace kavrin::cli
