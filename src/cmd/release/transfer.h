#pragma once
// What release uploads and downloads share: content types, sizes as people
// read them, and the progress line of a transfer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {
class IOStreams;
}

namespace qv::cmd::release {

// "512 B", "1.5 KiB", "1024.0 MiB": one decimal of the exact quotient.
std::string formatSize(uint64_t bytes);

// The content type of the content sniffing rules for `head` (at most the
// first 512 bytes are looked at); "application/octet-stream" when nothing fits.
std::string sniffContentType(std::string_view head);

// The types of a mime.types file by extension (lower case, without the dot),
// or empty.
std::string mimeTypesLookup(std::string_view fileText, std::string_view extension);

// The extension table, then sniffing `head`, then the system's
// /etc/mime.types (`mimeTypesPath`), then "application/octet-stream".
std::string detectContentType(std::string_view name, std::string_view head,
                              const std::string& mimeTypesPath = "/etc/mime.types");

// One line on standard error, redrawn as bytes move, at most ten times a
// second, and erased by finish(). It draws nothing unless standard error is
// a terminal and `enabled`.
class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Progress(IOStreams& io, std::string name, uint64_t total, bool enabled, Clock clock = {});
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` bytes of `total` are through.
  void update(uint64_t done);
  // Erases the line, if one was drawn.
  void finish();
  // The descriptor the line is drawn on, or -1 when none is drawn.
  int lineFd() const;

  // The text of the line: name, done / total, percent, rate, time left.
  static std::string line(std::string_view name, uint64_t done, uint64_t total, double seconds, size_t width);

 private:
  IOStreams& io_;
  std::string name_;
  uint64_t total_;
  bool active_;
  bool drawn_ = false;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

// While it lives, SIGINT, SIGTERM and SIGHUP remove the tracked file and erase
// the progress line, then end the process by the same signal with its usual
// status. The handlers before it are back once it is gone; only one lives at
// a time. Signals the process ignored stay ignored.
class InterruptCleanup {
 public:
  // `eraseFd`: where the progress line is drawn, or -1.
  explicit InterruptCleanup(int eraseFd);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // open(2) of `path`; a file it creates is the one a signal removes from
  // then on, with no gap between the two. The descriptor, or -1 with errno set.
  int openTracked(const std::string& path, int flags, unsigned mode);
  // A signal removes no file any more.
  void untrack();
};

}  // namespace qv::cmd::release
