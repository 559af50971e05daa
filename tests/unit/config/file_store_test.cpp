/*
 * Puts the file writing beneath both stores under strain: writes that fail, a read-only directory,
 * various umasks, two processes at once, a link in place of the lock file, and no directory at
 * all. Several tests compare the bytes from before and after and list the directory, where just
 * the data file and its .lock neighbour may remain. A size limit or a dropped user id can't simply
 * be taken back, so such attempts run in a forked child that reports by exit status. The closing
 * test calls the file functions directly.
 */
#include "config/file_store.h"
#include "core/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config_fixture.h"

namespace qv::config::test {
namespace {

// Runs `body` in a child process and gives its exit status (-1: it died).
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio buffers inherited from the parent, which could
  // otherwise print test output twice.
  if (pid == 0) ::_exit(body());
  int status = 0;
  // -2 means that the fork or the wait failed, as opposed to a child that ran and died.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to be comparable with a
  // literal list.
  std::sort(out.begin(), out.end());
  return out;
}

using FileStoreTest = ConfigDirTest;

TEST_F(FileStoreTest, FailedWriteKeepsOldFileAndLeavesNoTemporaryFile) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(a.login("", "alice", "old-token", "", false).ok());
  const std::string before = testkit::readFile(authPath());

  // The new file outgrows the file-size limit half way through being written;
  // this fails even for root, unlike a read-only directory.
  int rc = inChild([&] {
    // By default the signal sent at the size limit would kill the child. When it is ignored the
    // write fails with an error instead, and login gets to clean up and report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{64, 64};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 10;
    auto r = FileAuthConfig(dir()).login("", "bob", std::string(4096, 'x'), "", false);
    if (r.ok()) return 11;
    // The statuses tell the failures apart: 10 the limit couldn't be set, 11 the login succeeded,
    // 12 the message quotes the token.
    return r.error().message().find("xxxx") == std::string::npos ? 0 : 12;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(testkit::readFile(authPath()), before);
  // The lock file outlasts the call, so a forgotten temporary file would show as a third entry.
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"auth.json", "auth.json.lock"}));
  EXPECT_EQ(a.storedToken("").token, "old-token");
}

TEST_F(FileStoreTest, ReadOnlyDirectoryFailsCleanly) {
  FileConfig cfg = config();
  ASSERT_TRUE(cfg.set("", "pager", "more").ok());
  const std::string before = testkit::readFile(configPath());
  ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
  // Root ignores directory permissions, so the attempt runs as another user.
  if (::geteuid() == 0) {
    // The child will run as this user, who must own the directory for the owner bits of 0500 to
    // apply: enter and list, but not write.
    ASSERT_EQ(::chown(dir().c_str(), 65534, 65534), 0);
  }
  int rc = inChild([&] {
    // The group has to change first, because once the user id is given up the process may no
    // longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    Status st = FileConfig(dir()).set("", "pager", "less");
    return st.ok() ? 11 : 0;
  });
  ::chmod(dir().c_str(), 0700);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(testkit::readFile(configPath()), before);
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"config.json", "config.json.lock"}));
}

TEST_F(FileStoreTest, ModesArePrivateWhateverTheUmaskAndEarlierMode) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // Each mask must meet a directory and files that are created anew, not ones left by the mask
    // before.
    std::filesystem::remove_all(dir());
    // The mask belongs to the whole process and a failing ASSERT leaves the test at once, so the
    // old mask is put back before the result is looked at.
    mode_t old = ::umask(mask);
    FileAuthConfig a = auth();
    auto r = a.login("", "u", "t", "", false);
    ::umask(old);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(mode(dir()), 0700u);
    EXPECT_EQ(mode(authPath()), 0600u);
    EXPECT_EQ(mode(authPath() + ".lock"), 0600u);
  }
  // A file left readable by something else becomes private on the next write.
  ::chmod(authPath().c_str(), 0644);
  // Logging out the stored user is a real change, so the file is written again.
  ASSERT_TRUE(auth().logout("", "").ok());
  EXPECT_EQ(mode(authPath()), 0600u);
}

TEST_F(FileStoreTest, ConcurrentLoginsFromTwoProcessesAllSurvive) {
  constexpr int kPerProcess = 40;
  // A login reads, changes and writes the whole file. Unless the lock covers all three steps, one
  // process could write back a state read before the other added its user. The names are a0 to a39
  // and b0 to b39, so the two never collide.
  auto worker = [&](char who) {
    return [&, who] {
      FileAuthConfig a(dir());
      for (int i = 0; i < kPerProcess; ++i) {
        std::string user = std::string(1, who) + std::to_string(i);
        auto r = a.login("h.example", user, "tok-" + user, "", false);
        // A result of false is a failure too, since each user is new and must count as a change.
        if (!r.ok() || !*r) return 1;
      }
      return 0;
    };
  };
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    auto body = worker(static_cast<char>('a' + i));
    pids[i] = ::fork();
    if (pids[i] == 0) ::_exit(body());
    ASSERT_GT(pids[i], 0);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  FileAuthConfig a = auth();
  for (char who : {'a', 'b'}) {
    for (int i = 0; i < kPerProcess; ++i) {
      std::string user = std::string(1, who) + std::to_string(i);
      // switchUser fails for an unknown user, so it serves as the test for a lost one. It also
      // makes the user active, which is why storedToken then gives that user's token.
      ASSERT_TRUE(a.switchUser("h.example", user).ok()) << user << " was lost";
      EXPECT_EQ(a.storedToken("h.example").token, "tok-" + user);
    }
  }
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"auth.json", "auth.json.lock"}));
}

// A link planted where the lock file goes is refused, not followed: following it
// would create (or lock) a file wherever it points.
TEST_F(FileStoreTest, LockFileNeverFollowsALink) {
  std::filesystem::create_directories(dir());
  const std::string target = tmp_.file("elsewhere");
  // The link dangles: the target doesn't exist, so a create that followed it would make the file
  // that is looked for below.
  ASSERT_EQ(::symlink(target.c_str(), (authPath() + ".lock").c_str()), 0);
  auto r = auth().login("", "alice", "tok", "", false);
  ASSERT_FALSE(r.ok());
  // The failure must come from opening the lock, not from a later step, and the data file mustn't
  // have been created without it.
  EXPECT_NE(r.error().message().find("open lock file " + authPath() + ".lock"), std::string::npos)
      << r.error().message();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(authPath()));
}

TEST_F(FileStoreTest, WithoutHomeOrConfigDirReadsFindNothingAndWritesFail) {
  // The fixture has already unset QV_CONFIG_DIR, so nothing is left to derive a directory from.
  testkit::ScopedEnv e("HOME", nullptr);
  EXPECT_EQ(configDir(), std::nullopt);
  // Nothing may appear under the working directory either.
  testkit::TempDir cwd;
  std::string oldCwd = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd.path());

  auto cfg = newConfig();
  AuthConfig& a = cfg->authentication();
  EXPECT_EQ(a.defaultHost().source, "default");
  EXPECT_EQ(a.storedToken("").token, "");
  EXPECT_EQ(*a.activeUser(""), "");
  EXPECT_EQ(cfg->gitProtocol("").value, "https");
  EXPECT_EQ(cfg->editor("").value, "vim");
  EXPECT_EQ(*cfg->get("", "pager"), "");
  // With nothing to remove, logout has nothing to write and succeeds without a directory.
  EXPECT_TRUE(a.logout("", "").ok());

  const std::string want = "cannot determine configuration directory; set QV_CONFIG_DIR";
  auto login = a.login("", "u", "t", "", false);
  ASSERT_FALSE(login.ok());
  EXPECT_EQ(login.error().message(), want);
  ASSERT_FALSE(cfg->set("", "pager", "less").ok());
  EXPECT_EQ(cfg->set("", "pager", "less").error().message(), want);
  EXPECT_EQ(cfg->write().error().message(), want);
  EXPECT_EQ(newAuthConfig()->login("h", "u", "t", "", false).error().message(), want);

  // Recorded first and checked last, so that the working directory is restored before the
  // temporary one is deleted.
  bool empty = std::filesystem::is_empty(cwd.path());
  std::filesystem::current_path(oldCwd);
  EXPECT_TRUE(empty);
}

TEST(AtomicWrite, ReplacesContentAndRefusesMissingDirectory) {
  testkit::TempDir tmp;
  std::string path = tmp.file("f.json");
  ASSERT_TRUE(files::writeFileAtomic(path, "one").ok());
  ASSERT_TRUE(files::writeFileAtomic(path, "two").ok());
  EXPECT_EQ(testkit::readFile(path), "two");
  // The writer doesn't create parent directories; makePrivateDirectory below does, several levels
  // at once.
  EXPECT_FALSE(files::writeFileAtomic(tmp.file("missing/f.json"), "x").ok());
  auto r = readFileIfExists(tmp.file("none"));
  // A missing file is a success holding no value, so callers can tell it from a failed read.
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  ASSERT_TRUE(files::makePrivateDirectory(tmp.file("x/y/z")).ok());
  EXPECT_FALSE(files::makePrivateDirectory(path + "/sub").ok());  // a file in the way
}

}  // namespace
}  // namespace qv::config::test
