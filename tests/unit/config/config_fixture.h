#pragma once
// A configuration directory of its own and an environment without any of the
// program's variables, so the files alone decide.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "testkit/testkit.h"

namespace qv::config::test {

class ConfigDirTest : public ::testing::Test {
 protected:
  ConfigDirTest() {
    for (const char* var : {"QV_CONFIG_DIR", "QV_TOKEN", "QUARVEL_TOKEN", "QV_HOST", "QV_BROWSER",
                            "QV_EDITOR", "EDITOR", "QV_PAGER", "PAGER", "QV_GIT_PROTOCOL"}) {
      env_.set(var, nullptr);
    }
    env_.set("HOME", home_.path().c_str());
  }

  // The directory does not exist until something writes it.
  std::string dir() const { return tmp_.file("cfg"); }
  std::string authPath() const { return dir() + "/auth.json"; }
  std::string configPath() const { return dir() + "/config.json"; }

  FileConfig config() const { return FileConfig(dir()); }
  FileAuthConfig auth() const { return FileAuthConfig(dir()); }

  void writeAuth(const std::string& text) const { writeIn("auth.json", text); }
  void writeConfig(const std::string& text) const { writeIn("config.json", text); }

  static unsigned mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  testkit::TempDir tmp_;
  testkit::TempDir home_;
  testkit::ScopedEnv env_;

 private:
  void writeIn(const char* name, const std::string& text) const {
    std::filesystem::create_directories(dir());
    testkit::writeFile(dir() + "/" + name, text);
  }
};

}  // namespace qv::config::test
