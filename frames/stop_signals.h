// The signals that ask a run to end (SIGINT, SIGTERM, SIGHUP), held back
// while frames mode writes its files: the run looks for them between
// pictures, ends its page, and is then ended by the signal as if it had
// just come (the shell sees status 128 + its number), leaving only whole
// files. Signals ignored or blocked when the run began are left so.
#ifndef PIXLORE_STOP_SIGNALS_H
#define PIXLORE_STOP_SIGNALS_H

#include <signal.h>

namespace pixlore {

struct stop_signals {
  sigset_t held{};
  sigset_t before{};  // the signal mask when they were held back
  // Readable once one of them is pending (-1: none is held), for a wait
  // on a stream to end at it.
  int fd = -1;
  bool holding = false;
};

// Holds back those of the signals that would end the run.
void hold_stop_signals(stop_signals& signals);

// The first of them pending, or 0.
int stop_signal_pending(const stop_signals& signals);

// Lets them through again: one that is pending ends the program now.
void release_stop_signals(stop_signals& signals);

// "SIGTERM" and the like.
const char* stop_signal_name(int signal);

}  // namespace pixlore

#endif  // PIXLORE_STOP_SIGNALS_H
