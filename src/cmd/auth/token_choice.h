#pragma once
// Which token `auth status` and `auth token` report for a host.
#include <memory>
#include <string>

#include "cmdutil/factory.h"
#include "config/config.h"

namespace qv::cmd::auth {

struct TokenChoice {
  std::shared_ptr<config::Config> config;
  std::string host;
  config::TokenEntry token;
};

// The host is --hostname or the default host, normalised. An explicit
// --hostname, or any host but the default web host, uses only the stored token.
Result<TokenChoice> chooseToken(Factory& f, const std::string& hostname, bool hostnameSet);

}  // namespace qv::cmd::auth
