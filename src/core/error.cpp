/*
 * Builds immutable error chains, renders them as text and reduces them to an exit status. The
 * factories fill a node and hand it over as a pointer to const, so copies of an Error share nodes
 * and a cause lives as long as a wrapper needs it. The find functions walk from the outermost node
 * inward, and the exit status is decided from the data they return, not from the wording.
 */
#include "core/error.h"

#include <fmt/format.h>

namespace qv {

std::string ApiErrorData::text() const {
  // The first of message and errorMessage that isn't empty wins; when both are empty, "unknown
  // error" stands in.
  const std::string& chosen = !message.empty() ? message : !errorMessage.empty() ? errorMessage : std::string();
  std::string msg = chosen.empty() ? std::string("unknown error") : chosen;
  if (statusCode == 403) {
    return fmt::format(
        "HTTP {}: {}\n\nYou don't have permission for this action. Possible reasons:\n"
        "- You are not the owner or a project maintainer\n"
        "- The project requires specific permissions\n\n"
        "For permission details, check the project settings or contact a maintainer.",
        statusCode, msg);
  }
  return fmt::format("HTTP {}: {}", statusCode, msg);
}

Error Error::make(std::string message) {
  auto n = std::make_shared<Node>();
  n->text = std::move(message);
  return Error(std::move(n));
}

// The cause's text is baked into this node's text here, so message() returns it without walking
// the chain; the cause itself is still kept for findCli and findApi.
Error Error::wrap(std::string_view context, const Error& cause) {
  return withCause(fmt::format("{}: {}", context, cause.message()), cause);
}

Error Error::withCause(std::string message, const Error& cause) {
  auto n = std::make_shared<Node>();
  n->text = std::move(message);
  n->cause = std::make_shared<const Error>(cause);
  return Error(std::move(n));
}

Error Error::cli(ExitCode code, std::string message) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Cli;
  n->cli = CliErrorData{code, std::move(message)};
  return Error(std::move(n));
}

Error Error::cli(ExitCode code, std::string message, const Error& cause) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Cli;
  n->cli = CliErrorData{code, std::move(message)};
  n->cause = std::make_shared<const Error>(cause);
  return Error(std::move(n));
}

Error Error::usage(std::string message) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Cli;
  n->cli = CliErrorData{ExitCode::Usage, std::move(message), true};
  return Error(std::move(n));
}

Error Error::api(ApiErrorData data) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Api;
  n->api = std::move(data);
  return Error(std::move(n));
}

Error Error::api(ApiErrorData data, std::string message) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Api;
  n->api = std::move(data);
  n->text = std::move(message);
  return Error(std::move(n));
}

std::string Error::message() const {
  const Node& n = *node_;
  switch (n.kind) {
    case Kind::Plain:
      return n.text;
    case Kind::Api:
      return n.text.empty() ? n.api.text() : n.text;
    case Kind::Cli:
      // A CLI node without words of its own speaks through its cause. With both, the text is
      // joined on demand: "push" over "denied" reads "push: denied".
      if (n.cli.message.empty()) return n.cause ? n.cause->message() : std::string("unknown error");
      if (!n.cause) return n.cli.message;
      return n.cli.message + ": " + n.cause->message();
  }
  return n.text;
}

const CliErrorData* Error::findCli() const {
  for (const Error* e = this; e; e = e->cause())
    if (auto* c = e->cliData()) return c;
  return nullptr;
}

const ApiErrorData* Error::findApi() const {
  for (const Error* e = this; e; e = e->cause())
    if (auto* a = e->apiData()) return a;
  return nullptr;
}

namespace {

ExitCode exitCodeOf(const Error* err) {
  if (!err) return ExitCode::Ok;
  // An explicit code on the outermost CLI node beats whatever an API error beneath it says; code
  // Ok means no opinion and falls through.
  if (const CliErrorData* c = err->findCli(); c && c->code != ExitCode::Ok) return c->code;
  // Classified by type, never by text: a service message may say anything.
  for (const Error* e = err; e; e = e->cause())
    if (const CliErrorData* c = e->cliData(); c && c->usage) return ExitCode::Usage;
  const ApiErrorData* a = err->findApi();
  if (!a) return ExitCode::General;
  // The error code in the answer is checked before the HTTP status, so status 400 with error code
  // 404 gives NotFound (3), not Usage (2).
  if (a->errorCode == 404) return ExitCode::NotFound;
  if (a->errorCode == 409) return ExitCode::Conflict;
  switch (a->statusCode) {
    case 400: return ExitCode::Usage;
    case 401:
    case 403: return ExitCode::Auth;
    case 404: return ExitCode::NotFound;
    case 409: return ExitCode::Conflict;
    default: return ExitCode::General;
  }
}

}  // namespace

int exitCode(const Error* err) {
  return static_cast<int>(exitCodeOf(err));
}

}  // namespace qv
