#include "cmd/api/api.h"
#include "cmdutil/command.h"

#include "api/client.h"
#include "cmdutil/auth_client.h"
#include "core/strings.h"
#include "text/user_text.h"

namespace qv::cmd::api_command {
namespace {

struct ApiOptions : cmdutil::CommandOptions {
  std::string endpoint;
  std::string method;
  std::vector<std::string> headers;
  std::string input;
};

Result<qv::api::HeaderList> parseHeaders(const std::vector<std::string>& raw) {
  qv::api::HeaderList out;
  for (const auto& h : raw) {
    size_t colon = h.find(':');
    std::string name(colon == std::string::npos ? "" : strings::trimSpace(std::string_view(h).substr(0, colon)));
    if (name.empty()) return Error::cli(ExitCode::Usage, "--header must be in 'Name: value' format");
    std::string value(strings::trimSpace(std::string_view(h).substr(colon + 1)));
    std::erase_if(out, [&](const auto& kv) { return strings::equalsIgnoringCase(kv.first, name); });
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

bool hasInput(const ApiOptions& o) { return !strings::trimSpace(o.input).empty(); }

Result<std::shared_ptr<const qv::api::RequestBody>> readInput(ApiOptions& o) {
  if (!hasInput(o)) return std::shared_ptr<const qv::api::RequestBody>();
  std::string data;
  if (o.input == "-") {
    if (!o.io->in().readAll(data)) return Error::make("failed to read stdin: read error");
    return qv::api::RequestBody::fromString(std::move(data));
  }
  // Read whole now: a pipe or /dev/stdin has no size to announce, and a
  // failure must come before any request.
  auto bytes = text::readFileBytes(o.input);
  if (!bytes) return Error::wrap("failed to read input file", bytes.error());
  return qv::api::RequestBody::fromString(std::move(*bytes));
}

// The request the flags describe, settled before the client is made.
struct RequestPlan {
  std::string method;
  std::string endpoint;
};

RequestPlan planRequest(ApiOptions& o) {
  RequestPlan plan;
  plan.method = strings::toUpper(strings::trimSpace(o.method));
  if (plan.method.empty()) plan.method = "GET";
  if (!o.flagChanged("method") && plan.method == "GET" && hasInput(o)) plan.method = "POST";
  plan.endpoint = o.endpoint;
  return plan;
}

// The one step every answer is printed through, whole or in pieces as they
// arrive: its bytes as the service sent them, then a newline if the text
// lacks one.
class AnswerPrinter {
 public:
  explicit AnswerPrinter(OutStream& out) : out_(out) {}

  Status write(std::string_view chunk) {
    if (chunk.empty()) return okStatus();
    out_.writeRaw(chunk);
    if (!out_.good()) return writeFailed();
    wrote_ = true;
    lastByte_ = chunk.back();
    return okStatus();
  }

  Status finish() {
    if (!wrote_) return okStatus();
    if (lastByte_ != '\n') out_.writeRaw("\n");
    out_.flush();
    if (!out_.good()) return writeFailed();
    return okStatus();
  }

 private:
  static Error writeFailed() { return Error::make("failed to write response: write error"); }

  OutStream& out_;
  bool wrote_ = false;
  char lastByte_ = 0;
};

Status apiRun(ApiOptions& o) {
  RequestPlan plan = planRequest(o);
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  auto body = readInput(o);
  if (!body) return body.error();
  auto headers = parseHeaders(o.headers);
  if (!headers) return headers.error();

  // The answer is copied to standard output as it arrives, so its size costs
  // no memory.
  AnswerPrinter printer(o.io->out());
  qv::api::ResponseSink sink{{}, [&printer](std::string_view chunk) { return printer.write(chunk); }};
  auto resp = (*client)->rawREST(plan.method, plan.endpoint, *body, *headers, &sink);
  if (!resp) return resp.error();
  if (Status st = printer.write(resp->body); !st) return st;  // an answer that was not streamed
  return printer.finish();
}

}  // namespace

std::unique_ptr<cli::Command> newCmdAPI(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "api <endpoint>", "Make an authenticated Quarvel REST API request", apiRun);
  cmd->longText =
      "Make an authenticated Quarvel REST API request.\n\n"
      "The endpoint may be written with or without a leading slash; it gets the prefix /api/v5\n"
      "unless it starts with /api/. The answer's body is printed as received.";
  cmd->example =
      "  # Changed files of a pull request\n"
      "  $ qv api repos/owner/repo/pulls/12/files\n\n"
      "  # Commits of one file on a branch\n"
      "  $ qv api \"repos/owner/repo/commits?sha=main&path=README.md\"\n\n"
      "  # PATCH with a JSON body from a file\n"
      "  $ qv api repos/owner/repo/issues/I123 --method PATCH --input body.json";
  cmd->args = cli::exactArgs(1);
  cmd->flags().addString(&opts->method, "method", 'X', "GET", "HTTP method");
  cmd->flags().addStringArray(&opts->headers, "header", 'H', {}, "Additional HTTP header (Name: value)");
  cmd->flags().addString(&opts->input, "input", 0, "", "Read request body from file (use - for stdin)");
  cmd->bindArg(&opts->endpoint);
  return std::move(cmd);
}

}  // namespace qv::cmd::api_command
