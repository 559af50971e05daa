#include "cmdutil/output_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/error.h"
#include "term/iostreams.h"

namespace qv::cmdutil {
namespace {

TEST(WriteJSON, IndentedHtmlSafeWithOneNewline) {
  auto io = IOStreams::test();
  ASSERT_TRUE(writeJSON(io->out(), Json::parse(R"({"b": "<a&b>", "a": [1]})")));
  EXPECT_EQ(io->testOut()->str(), "{\n  \"b\": \"\\u003ca\\u0026b\\u003e\",\n  \"a\": [\n    1\n  ]\n}\n");
}

// A full disk must fail the command even though standard output is buffered.
TEST(WriteJSON, FailedWriteIsAnError) {
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  {
    FdOutStream out(fd, /*buffered=*/true);
    Status st = writeJSON(out, Json{{"a", 1}});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "failed to encode JSON output: No space left on device");
    EXPECT_EQ(exitCode(&st.error()), 1);
  }
  ::close(fd);
}

}  // namespace
}  // namespace qv::cmdutil
