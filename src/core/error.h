#pragma once
// Errors are values. An Error is an immutable chain of nodes: a plain message,
// a CLI error that asks for an exit code, or an API error decoded from a failed
// answer of the service. Wrapping keeps the cause so classification can search
// the whole chain.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qv {

// The exit statuses a run ends with; scripts rely on these numbers.
enum class ExitCode : int {
  Ok = 0,
  General = 1,   // any failure without a more specific class
  Usage = 2,     // bad flags, arguments or values; a 400 answer
  NotFound = 3,  // the thing named does not exist
  Auth = 4,      // not authenticated, or not allowed
  Conflict = 5,  // the service or git refused because of the current state
};

// An error that carries the exit code it asks for.
struct CliErrorData {
  ExitCode code = ExitCode::Ok;  // Ok: no code of its own, the chain decides
  std::string message;
  bool usage = false;  // a usage error of the command framework
};

// The decoded error answer of the service (status 400 or more).
struct ApiErrorData {
  int statusCode = 0;        // HTTP status, filled in by the client
  int64_t errorCode = 0;     // "error_code"
  std::string message;       // "message"
  std::string errorMessage;  // "error_message"
  std::string errorName;     // "error"
  std::string errorCodeName; // "error_code_name"

  // The text shown for this error ("HTTP 404: Not Found", or the longer 403 text).
  std::string text() const;
};

class Error {
 public:
  enum class Kind { Plain, Cli, Api };

  // A leaf error with the given message.
  static Error make(std::string message);
  // "context: cause"
  static Error wrap(std::string_view context, const Error& cause);
  // A plain error with a fully formed message that still keeps `cause` in its chain.
  static Error withCause(std::string message, const Error& cause);
  static Error cli(ExitCode code, std::string message);
  static Error cli(ExitCode code, std::string message, const Error& cause);
  // A usage error of the command framework (unknown command or flag, argument
  // count, missing required flag): exit code 2 wherever it sits in a chain.
  static Error usage(std::string message);
  static Error api(ApiErrorData data);
  // An API error that keeps `cause` (for example the body-less "API error: 404 Not Found").
  static Error api(ApiErrorData data, std::string message);

  Kind kind() const { return node_->kind; }
  // The full message, as printed after "Error: ".
  std::string message() const;
  // The wrapped error, or nullptr.
  const Error* cause() const { return node_->cause.get(); }

  // The CLI data of this node, or nullptr.
  const CliErrorData* cliData() const { return node_->kind == Kind::Cli ? &node_->cli : nullptr; }
  const ApiErrorData* apiData() const { return node_->kind == Kind::Api ? &node_->api : nullptr; }

  // First CLI / API node in the chain, outermost first.
  const CliErrorData* findCli() const;
  const ApiErrorData* findApi() const;

 private:
  struct Node {
    Kind kind = Kind::Plain;
    std::string text;  // Plain: the message; Api: optional override text
    CliErrorData cli;
    ApiErrorData api;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

// Exit status for a command's outcome: 0 when there is no error.
int exitCode(const Error* err);

}  // namespace qv
