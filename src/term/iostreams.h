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
  virtual void write(std::string_view s) = 0;
  virtual void flush() {}
  // The operating-system descriptor, or -1 for an in-memory stream.
  virtual int fd() const { return -1; }
  // False once a write has failed (a closed pipe, a full disk).
  virtual bool good() const { return true; }
  // Why the failed write failed.
  virtual std::string errorText() const { return "write error"; }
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
  FdOutStream(int fd, bool buffered) : fd_(fd), buffered_(buffered) {}
  ~FdOutStream() override;
  void write(std::string_view s) override;
  void flush() override;
  int fd() const override { return fd_; }
  bool good() const override { return good_; }
  std::string errorText() const override;

 private:
  void writeRaw(std::string_view s);
  int fd_;
  bool buffered_;
  bool good_ = true;
  int errno_ = 0;
  std::string buf_;
};

class FdInStream final : public InStream {
 public:
  explicit FdInStream(int fd) : fd_(fd) {}
  long read(char* buf, size_t n) override;
  int fd() const override { return fd_; }

 private:
  int fd_;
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

  InStream& in() { return *in_; }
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
  StringOutStream* testOut() { return dynamic_cast<StringOutStream*>(out_.get()); }
  StringOutStream* testErr() { return dynamic_cast<StringOutStream*>(err_.get()); }

  const std::string& pager() const { return pager_; }

 private:
  IOStreams() = default;
  std::unique_ptr<InStream> in_;
  std::unique_ptr<OutStream> out_;
  std::unique_ptr<OutStream> err_;
  bool colorEnabled_ = false;
  // -1: ask the operating system; 0/1: forced by a test.
  int stdoutTTY_ = -1, stderrTTY_ = -1, stdinTTY_ = -1, promptDisabled_ = -1;
  std::string pager_;
};

// Colour is off when NO_COLOR is non-empty or TERM is "dumb".
bool isColorDisabledByEnv();

}  // namespace qv
