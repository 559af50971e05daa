#include "term/echo_off.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace qv {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = std::size(kSignals);

// Read by the signal handler: set before the handlers go in, changed only
// after they are out again.
int gFd = -1;
termios gSaved{};
struct sigaction gPrevious[kSignalCount];
bool gInstalled[kSignalCount] = {};

extern "C" void restoreAndRaise(int sig) {
  int savedErrno = errno;
  ::tcsetattr(gFd, TCSAFLUSH, &gSaved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // Blocked while this handler runs; delivered with the default action as it returns.
  ::raise(sig);
  errno = savedErrno;
}

void installHandlers() {
  struct sigaction sa {};
  sa.sa_handler = restoreAndRaise;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < kSignalCount; ++i) {
    gInstalled[i] = false;
    if (::sigaction(kSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if (gPrevious[i].sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup
    gInstalled[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
  }
}

void removeHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i)
    if (gInstalled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
}

}  // namespace

EchoOff::EchoOff(int fd) {
  termios saved{};
  if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &saved) != 0) return;
  gFd = fd;
  gSaved = saved;
  installHandlers();
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(fd, TCSAFLUSH, &t) == 0;
  if (!active_) removeHandlers();
}

EchoOff::~EchoOff() {
  if (!active_) return;
  // The mode first: a signal that comes between the two restores it again.
  ::tcsetattr(gFd, TCSAFLUSH, &gSaved);
  removeHandlers();
}

}  // namespace qv
