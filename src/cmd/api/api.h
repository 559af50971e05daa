#pragma once
// `api`: one authenticated request to any REST endpoint, the answer printed as received.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::api {

struct ApiOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string endpoint;
  std::string method;
  bool methodSet = false;
  std::vector<std::string> headers;
  std::string input;
};

std::unique_ptr<cli::Command> newCmdAPI(Factory& f, std::function<Status(ApiOptions&)> runF = {});
Status apiRun(ApiOptions& opts);

}  // namespace qv::cmd::api
