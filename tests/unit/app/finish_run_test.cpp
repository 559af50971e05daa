#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "app/execute.h"
#include "core/error.h"
#include "term/iostreams.h"

namespace qv {
namespace {

// Keeps what it is given, or fails every write with `err`.
class FailingStream final : public OutStream {
 public:
  FailingStream(int err, std::string* kept) : err_(err), kept_(kept) {}
  void write(std::string_view s) override {
    if (err_ == 0) kept_->append(s);
    else failed_ = true;
  }
  bool good() const override { return !failed_; }
  std::string errorText() const override { return std::strerror(err_); }
  int errorNumber() const override { return failed_ ? err_ : 0; }

 private:
  int err_;
  std::string* kept_;
  bool failed_ = false;
};

TEST(FinishRun, LostOutputFailsTheRunAndABrokenPipeStaysQuiet) {
  struct Case {
    int outErr, errErr;
    bool failed;  // the command returned an error
    int code;
    std::string err;
  } cases[] = {
      {0, 0, false, 0, ""},
      {ENOSPC, 0, false, 1, "Error: failed to write output: No space left on device\n"},
      {EBADF, 0, false, 1, "Error: failed to write output: Bad file descriptor\n"},
      {EIO, 0, false, 1, "Error: failed to write output: Input/output error\n"},
      {EPIPE, 0, false, 1, ""},
      // The command's own error is the one reported, with its code.
      {0, 0, true, 3, "Error: issue #9 not found\n"},
      {ENOSPC, 0, true, 3, "Error: issue #9 not found\n"},
      {EPIPE, 0, true, 3, ""},
      // Standard error lost: nobody can be told, but success is not claimed.
      {0, ENOSPC, false, 1, ""},
      {0, EPIPE, true, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stdout errno " << c.outErr << ", stderr errno " << c.errErr
                                    << (c.failed ? ", command failed" : ""));
    std::string out, err;
    auto io = IOStreams::fromStreams(std::make_unique<StringInStream>(), std::make_unique<FailingStream>(c.outErr, &out),
                                     std::make_unique<FailingStream>(c.errErr, &err));
    io->out().write("listed\n");
    io->errOut().write("! warning\n");
    Status st = c.failed ? Status(Error::cli(ExitCode::NotFound, "issue #9 not found")) : Status();
    EXPECT_EQ(finishRun(*io, st), c.code);
    if (c.errErr == 0) {
      EXPECT_EQ(err, "! warning\n" + c.err);
    }
    if (c.outErr == 0) {
      EXPECT_EQ(out, "listed\n");
    }
  }
}

// Nothing written, nothing lost: a stream that would fail is no failure.
TEST(FinishRun, AStreamNeverWrittenFailsNothing) {
  std::string out, err;
  auto io = IOStreams::fromStreams(std::make_unique<StringInStream>(), std::make_unique<FailingStream>(ENOSPC, &out),
                                   std::make_unique<FailingStream>(ENOSPC, &err));
  EXPECT_EQ(finishRun(*io, Status()), 0);
}

}  // namespace
}  // namespace qv
