#pragma once
// What every command constructor is handed. Everything beyond the streams is
// made on demand, so a command that needs no network, config or git pays nothing.
// Tests replace any member.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/timestamp.h"

namespace qv {

class IOStreams;
namespace api {
class HttpClient;
}
namespace config {
class Config;
}
namespace git {
class Runner;
}

struct Factory {
  IOStreams* io = nullptr;
  // A new HTTP client per call: QV_TIMEOUT (30 s), retries, debug lines when asked.
  std::function<Result<std::shared_ptr<api::HttpClient>>()> httpClient;
  // The client of release asset transfers: QV_TIMEOUT (600 s), retries, no
  // debug lines. Unset (as in tests), transfers use httpClient.
  std::function<Result<std::shared_ptr<api::HttpClient>>()> downloadHttpClient;
  // A configuration view on the configuration directory, read fresh on every use.
  std::function<Result<std::shared_ptr<config::Config>>()> config;
  // owner/name of the current working copy's repository.
  std::function<Result<std::string>()> baseRepo;
  // The checked-out branch of the current working copy.
  std::function<Result<std::string>()> branch;
  // The git program the commands run (a scripted one in tests).
  std::function<std::shared_ptr<git::Runner>()> gitRunner;
  // Opens a web address in the user's browser without waiting for it.
  std::function<Status(std::string_view url)> browser;
  // The wall clock, for relative times.
  std::function<Timestamp()> now;
};

// The process's factory: real configuration directory, real git, real browser.
Factory newFactory(IOStreams& io);

}  // namespace qv
