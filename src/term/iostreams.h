#pragma once
// The terminal streams every command writes through. Real streams wrap file
// descriptors; tests use in-memory ones.
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class ColorScheme;

class OutStream {
 public:
  virtual ~OutStream() = default;
  // Human-readable text: the process's streams show control characters in it
  // visibly (term/terminal_text.h).
  virtual void write(std::string_view s) = 0;
  // Bytes that must arrive as they are: a raw answer, an escaped JSON document.
  virtual void writeRaw(std::string_view s) { write(s); }
  virtual void flush() {}
  // The operating-system descriptor, or -1 for an in-memory stream.
  virtual int fd() const { return -1; }
  // False once a write has failed (a closed pipe, a full disk).
  virtual bool good() const { return true; }
  // Why the failed write failed.
  virtual std::string errorText() const { return "write error"; }
  // The errno of the failed write, or 0.
  virtual int errorNumber() const { return 0; }
};

class InStream {
 public:
  virtual ~InStream() = default;
  // Reads up to n bytes; 0 at end of input, -1 on error.
  virtual long read(char* buf, size_t n) = 0;
  virtual int fd() const { return -1; }
  // Reads everything that is left.
  bool readAll(std::string& out);
  // Reads one line without its line ending; false at end of input with nothing read.
  bool readLine(std::string& out);
};

// Buffered writer on a file descriptor.
class FdOutStream final : public OutStream {
 public:
  // Bounded: each page of the buffer costs a page fault at start-up. Larger
  // writes go to the file directly.
  static constexpr size_t kBufferSize = 8 * 1024;
  // A `closed` descriptor was not open when the program started: every write fails.
  FdOutStream(int fd, bool buffered, bool closed = false) : fd_(fd), buffered_(buffered), closed_(closed) {}
  ~FdOutStream() override;
  void write(std::string_view s) override;
  void flush() override;
  int fd() const override { return closed_ ? -1 : fd_; }
  bool good() const override { return good_; }
  std::string errorText() const override;
  int errorNumber() const override { return errno_; }

 private:
  void writeFd(std::string_view s);
  int fd_;
  bool buffered_;
  bool closed_;
  bool good_ = true;
  int errno_ = 0;
  std::string buf_;
};

class FdInStream final : public InStream {
 public:
  FdInStream(int fd, bool closed = false) : fd_(fd), closed_(closed) {}
  long read(char* buf, size_t n) override;
  int fd() const override { return closed_ ? -1 : fd_; }

 private:
  int fd_;
  bool closed_;
};

class StringOutStream final : public OutStream {
 public:
  void write(std::string_view s) override { data_.append(s); }
  const std::string& str() const { return data_; }
  void clear() { data_.clear(); }

 private:
  std::string data_;
};

class StringInStream final : public InStream {
 public:
  explicit StringInStream(std::string data = {}) : data_(std::move(data)) {}
  long read(char* buf, size_t n) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// True when fd is an open character device (a terminal, or a device such as /dev/null).
bool isCharDevice(int fd);
// True when fd is a real terminal.
bool isTerminalFd(int fd);

class IOStreams {
 public:
  // The process's standard streams.
  static std::unique_ptr<IOStreams> system();
  // In-memory streams for tests: stdin holds `input`.
  static std::unique_ptr<IOStreams> test(std::string input = {});
  // Streams of the caller's choosing; terminal tests ask the operating system.
  static std::unique_ptr<IOStreams> fromStreams(std::unique_ptr<InStream> in, std::unique_ptr<OutStream> out,
                                                std::unique_ptr<OutStream> err);

  InStream& in() { return *in_; }
  // Both filter what is written through TerminalTextFilter; use writeRaw for
  // bytes that must pass unchanged.
  OutStream& out() { return *out_; }
  OutStream& errOut() { return *err_; }

  bool isStdoutTTY() const;
  bool isStderrTTY() const;
  bool isStdinTTY() const;
  bool colorEnabled() const { return colorEnabled_ && isStdoutTTY(); }
  // Colours exactly when colorEnabled().
  ColorScheme colorScheme() const;
  // A person can be asked a question: stdin is a terminal and prompts are not disabled.
  bool canPrompt() const;

  // Test controls.
  void setStdoutTTY(bool v) { stdoutTTY_ = v ? 1 : 0; }
  void setStderrTTY(bool v) { stderrTTY_ = v ? 1 : 0; }
  void setStdinTTY(bool v) { stdinTTY_ = v ? 1 : 0; }
  void setColorEnabled(bool v) { colorEnabled_ = v; }
  void setPromptDisabled(bool v) { promptDisabled_ = v ? 1 : 0; }
  // What reached the in-memory streams (after the terminal text filter).
  StringOutStream* testOut() { return dynamic_cast<StringOutStream*>(outSink_); }
  StringOutStream* testErr() { return dynamic_cast<StringOutStream*>(errSink_); }

  const std::string& pager() const { return pager_; }

 private:
  IOStreams() = default;
  std::unique_ptr<InStream> in_;
  std::unique_ptr<OutStream> out_;
  std::unique_ptr<OutStream> err_;
  OutStream* outSink_ = nullptr;  // what out_ and err_ filter into
  OutStream* errSink_ = nullptr;
  bool colorEnabled_ = false;
  // -1: ask the operating system; 0/1: forced by a test.
  int stdoutTTY_ = -1, stderrTTY_ = -1, stdinTTY_ = -1, promptDisabled_ = -1;
  std::string pager_;
};

// Colour is off when NO_COLOR is non-empty or TERM is "dumb".
bool isColorDisabledByEnv();

}  // namespace qv
