/*
 * Blocks the stop signals still at their default action, so that they stay pending for polling
 * until the saved mask is put back and lets them act.
 */
#include "frames/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace pixlore {

namespace {

struct named_signal {
  int number;
  const char* name;
};

constexpr named_signal signals_that_stop[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

}  // namespace

void hold_stop_signals(stop_signals& signals) {
  sigemptyset(&signals.held);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &signals.before);
  bool any = false;
  for (const named_signal& s : signals_that_stop) {
    struct sigaction action {};
    // With a null new action this only reads the current one; a signal with a handler is passed
    // over too.
    if (::sigaction(s.number, nullptr, &action) != 0 || action.sa_handler != SIG_DFL ||
        sigismember(&signals.before, s.number) == 1)
      continue;
    sigaddset(&signals.held, s.number);
    any = true;
  }
  if (!any) return;
  ::pthread_sigmask(SIG_BLOCK, &signals.held, nullptr);
  // On failure this is -1, yet polling still works, since it asks sigpending and not the
  // descriptor.
  signals.fd = ::signalfd(-1, &signals.held, SFD_CLOEXEC | SFD_NONBLOCK);
  signals.holding = true;
}

int stop_signal_pending(const stop_signals& signals) {
  sigset_t pending;
  if (!signals.holding || ::sigpending(&pending) != 0) return 0;
  for (const named_signal& s : signals_that_stop) {
    // Table order decides, not arrival: with SIGHUP and SIGTERM both pending, SIGTERM is returned.
    if (sigismember(&signals.held, s.number) == 1 && sigismember(&pending, s.number) == 1)
      return s.number;
  }
  return 0;
}

void release_stop_signals(stop_signals& signals) {
  if (!signals.holding) return;
  // Cleanup comes before the mask is restored, since a pending signal can end the process there.
  if (signals.fd >= 0) ::close(signals.fd);
  signals.fd = -1;
  signals.holding = false;
  ::pthread_sigmask(SIG_SETMASK, &signals.before, nullptr);
}

const char* stop_signal_name(int signal) {
  for (const named_signal& s : signals_that_stop) {
    if (s.number == signal) return s.name;
  }
  return "a signal";
}

}  // namespace pixlore
