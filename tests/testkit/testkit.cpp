/*
 * Test helpers that undo their own side effects: a temporary directory and environment overrides
 * last as long as their objects, and files are read and written whole in binary mode.
 */
#include "testkit/testkit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::testkit {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
  // mkdtemp rewrites the trailing X characters in place, so tmpl holds the real directory name
  // afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScopedEnv::set(const char* name, const char* value) {
  const char* old = std::getenv(name);
  saved_.push_back({name, {old != nullptr, old ? old : ""}});
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  // Restoring newest first matters when one name was set twice: the oldest saved value is written
  // last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second.first) setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else unsetenv(it->first.c_str());
  }
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

}  // namespace qv::testkit
