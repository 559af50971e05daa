#pragma once
// Hidden typing: the terminal's echo is off while a secret is typed, and the
// terminal gets its mode back however the process ends meanwhile.

namespace qv {

// Switches echo off on `fd` when it is a terminal. Until destruction, SIGINT,
// SIGTERM, SIGHUP and SIGQUIT restore the saved mode first and then end the
// process as they would have (a signal that was ignored stays ignored). One
// at a time.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace qv
