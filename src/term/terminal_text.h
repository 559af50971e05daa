#pragma once
// Text on its way to a person. What the service or a stored file says can hold
// control characters that would move the cursor, clear the screen, retitle the
// window or write the clipboard; every human-readable write shows them in a
// visible form instead. The program's own colour sequences begin with a key
// that only this process knows, so they alone reach the terminal as escapes.
#include <memory>
#include <string>
#include <string_view>

#include "term/iostreams.h"

namespace qv {

// ESC followed by a key drawn once per process. ColorScheme starts its
// sequences with it; the filter turns it into a plain ESC.
std::string_view ownEscape();

// Visible forms: a CR right before a LF is dropped (a CRLF line end), other C0
// controls but TAB and LF become caret notation (ESC "^[", CR "^M"), DEL "^?",
// C1 controls "\u009b", and a stray byte 0x80..0x9F that is not part of valid
// UTF-8 "\x9b". Everything else passes unchanged.
class TerminalTextFilter {
 public:
  // With `keepCarriageReturns`, a CR passes as it is (git's progress lines
  // return to the line start to redraw themselves).
  explicit TerminalTextFilter(bool keepCarriageReturns = false) : keepCR_(keepCarriageReturns) {}
  // Appends the visible form of `in` to `out`. Bytes at the end that the next
  // call may continue (a CR, a cut UTF-8 sequence, a cut own escape) are held.
  void feed(std::string_view in, std::string& out);
  // Appends the held bytes in the form they have on their own.
  void settle(std::string& out);
  bool holding() const { return !held_.empty(); }

 private:
  void scan(std::string_view s, std::string& out, bool final);
  std::string held_;
  bool keepCR_;
};

// The visible form of a whole text.
std::string terminalText(std::string_view s);

// Passes every write through a TerminalTextFilter on its way to `sink`;
// writeRaw keeps the bytes as they are (answers of `qv api`, JSON documents).
class TerminalOutStream final : public OutStream {
 public:
  explicit TerminalOutStream(std::unique_ptr<OutStream> sink) : sink_(std::move(sink)) {}
  ~TerminalOutStream() override { settle(); }
  void write(std::string_view s) override;
  void writeRaw(std::string_view s) override;
  // Also settles held bytes: what was written before a flush is complete.
  void flush() override;
  int fd() const override { return sink_->fd(); }
  bool good() const override { return sink_->good(); }
  std::string errorText() const override { return sink_->errorText(); }
  int errorNumber() const override { return sink_->errorNumber(); }
  OutStream& sink() { return *sink_; }

 private:
  void settle();
  std::unique_ptr<OutStream> sink_;
  TerminalTextFilter filter_;
  std::string buf_;
};

}  // namespace qv
