#pragma once
// `api`: one authenticated request to any REST endpoint, the answer printed as received.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/command.h"
#include "cmdutil/factory.h"

// Not `qv::cmd::api`: that name would hide the endpoint namespace `qv::api`
// from every command compiled in the same unit.
namespace qv::cmd::api_command {

struct ApiOptions : cmdutil::CommandOptions {
  std::string endpoint;
  std::string method;
  std::vector<std::string> headers;
  std::string input;
};

std::unique_ptr<cli::Command> newCmdAPI(Factory& f);
Status apiRun(ApiOptions& opts);

}  // namespace qv::cmd::api_command
