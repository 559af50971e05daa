#include "term/iostreams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Started with standard output closed, the program must not let a file or a
// connection it opens later become standard output; writing to it fails.
TEST(IOStreamsSystem, AClosedStandardOutputIsNeitherReusedNorWritable) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(1);
    auto io = IOStreams::system();
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd == 1) ::_exit(10);
    if (io->isStdoutTTY()) ::_exit(11);
    io->out().write("lost\n");
    io->out().flush();
    if (io->out().good() || io->out().errorNumber() != EBADF) ::_exit(12);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: reused, 11: taken for a terminal, 12: the write did not fail";
}

}  // namespace
}  // namespace qv
