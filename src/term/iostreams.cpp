/*
 * Implements the streams commands read and write, and the questions asked about them. system() and
 * test() both build through fromStreams, which puts a TerminalOutStream in front of each output
 * and keeps a plain pointer to the sink behind it. FdOutStream remembers its first write failure
 * and attempts no writes after it, so callers can check good() once at the end. Terminal queries
 * use a forced value when one is set and otherwise ask the descriptor.
 */
#include "term/iostreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "term/terminal_text.h"

namespace qv {
namespace {
const char* envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A standard descriptor the program was started without is taken by /dev/null,
// so that no file or connection opened later becomes standard output. True
// when it was closed: its stream then fails every use.
bool claimIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  int got = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // open returns the lowest free descriptor, which may already be fd; only a different one has to
  // be moved into place and closed.
  if (got >= 0 && got != fd) {
    ::dup3(got, fd, O_CLOEXEC);
    ::close(got);
  }
  return true;
}
}  // namespace

// Appends to out without clearing it, and on an error leaves there what was read so far.
bool InStream::readAll(std::string& out) {
  char buf[65536];
  for (;;) {
    long n = read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool InStream::readLine(std::string& out) {
  out.clear();
  bool any = false;
  char c;
  for (;;) {
    // One byte at a time, so nothing past the newline is taken from the stream and the next reader
    // finds it there.
    long n = read(&c, 1);
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    out += c;
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  // An empty line returns true with out empty, which tells it apart from the end of input.
  return any;
}

FdOutStream::~FdOutStream() { flush(); }

void FdOutStream::writeFd(std::string_view s) {
  // Writing nothing to a closed descriptor does not count as a failure.
  if (closed_ && !s.empty()) {
    good_ = false;
    errno_ = EBADF;
  }
  // write may accept only part of the data, so the loop continues with the rest; an interrupted
  // call is simply repeated.
  while (!s.empty() && good_) {
    ssize_t n = ::write(fd_, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      good_ = false;
      errno_ = errno;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

std::string FdOutStream::errorText() const { return errno_ != 0 ? std::strerror(errno_) : "write error"; }

void FdOutStream::write(std::string_view s) {
  if (!buffered_) {
    writeFd(s);
    return;
  }
  // Flushing first keeps the output in order. With 5000 bytes held, 4000 more would pass 8192, so
  // the 5000 go out and the 4000 are buffered. A text of kBufferSize or more always finds the
  // buffer empty here and can be written directly.
  if (buf_.size() + s.size() > kBufferSize) flush();
  if (s.size() >= kBufferSize) {
    writeFd(s);
    return;
  }
  if (buf_.capacity() < kBufferSize) buf_.reserve(kBufferSize);
  buf_.append(s);
}

void FdOutStream::flush() {
  if (buf_.empty()) return;
  writeFd(buf_);
  // Cleared even when the write failed, so the lost text is not tried again.
  buf_.clear();
}

long FdInStream::read(char* buf, size_t n) {
  if (closed_) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

long StringInStream::read(char* buf, size_t n) {
  size_t left = data_.size() - pos_;
  // Once all data is consumed n becomes 0, which callers read as end of input.
  if (n > left) n = left;
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

bool isCharDevice(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

bool isTerminalFd(int fd) { return fd >= 0 && isatty(fd) == 1; }

bool isColorDisabledByEnv() {
  return envOrEmpty("NO_COLOR")[0] != '\0' || std::strcmp(envOrEmpty("TERM"), "dumb") == 0;
}

std::unique_ptr<IOStreams> IOStreams::system() {
  bool closed[3];
  // Must run before anything else opens a descriptor, since that could land on 0, 1 or 2.
  for (int fd = 0; fd < 3; ++fd) closed[fd] = claimIfClosed(fd);
  // Stdout is buffered; stderr is not, so its messages appear at once.
  auto io = fromStreams(std::make_unique<FdInStream>(0, closed[0]), std::make_unique<FdOutStream>(1, true, closed[1]),
                        std::make_unique<FdOutStream>(2, false, closed[2]));
  // Holds only the environment's say; colorEnabled() also requires stdout to be a terminal.
  io->colorEnabled_ = !isColorDisabledByEnv();
  io->pager_ = envOrEmpty("PAGER");
  return io;
}

std::unique_ptr<IOStreams> IOStreams::test(std::string input) {
  auto io = fromStreams(std::make_unique<StringInStream>(std::move(input)), std::make_unique<StringOutStream>(),
                        std::make_unique<StringOutStream>());
  // Forced to 0, so a test sees no terminal, and canPrompt() is false, until it calls the setters.
  io->stdoutTTY_ = io->stderrTTY_ = io->stdinTTY_ = 0;
  return io;
}

std::unique_ptr<IOStreams> IOStreams::fromStreams(std::unique_ptr<InStream> in, std::unique_ptr<OutStream> out,
                                                  std::unique_ptr<OutStream> err) {
  std::unique_ptr<IOStreams> io(new IOStreams());
  io->in_ = std::move(in);
  // The plain pointers must be taken before the moves below leave out and err empty.
  io->outSink_ = out.get();
  io->errSink_ = err.get();
  io->out_ = std::make_unique<TerminalOutStream>(std::move(out));
  io->err_ = std::make_unique<TerminalOutStream>(std::move(err));
  return io;
}

bool IOStreams::isStdoutTTY() const { return stdoutTTY_ >= 0 ? stdoutTTY_ == 1 : isCharDevice(out_->fd()); }
bool IOStreams::isStderrTTY() const { return stderrTTY_ >= 0 ? stderrTTY_ == 1 : isCharDevice(err_->fd()); }
// Prompting needs a real terminal: /dev/null is a character device but must never
// lead into an interactive path.
bool IOStreams::isStdinTTY() const { return stdinTTY_ >= 0 ? stdinTTY_ == 1 : isTerminalFd(in_->fd()); }

bool IOStreams::canPrompt() const {
  // A value set by setPromptDisabled wins over the environment variable, in either direction.
  bool disabled = promptDisabled_ >= 0 ? promptDisabled_ == 1 : envOrEmpty("QV_TEST_DISABLE_PROMPT")[0] != '\0';
  return !disabled && isStdinTTY();
}

}  // namespace qv
