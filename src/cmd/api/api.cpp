/*
 * Sends one REST request described by the command line and copies the answer to standard output.
 * apiRun gets the client, then reads the body and the headers, so bad input ends the command
 * before rawREST is called. Whether there is a body also decides the default method. Streamed
 * chunks and an unstreamed answer go through the same closure, which keeps what the final newline
 * depends on.
 */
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
    // Only the first colon separates, so "X-Ref: a:b" keeps the value "a:b". A missing colon
    // yields an empty name and fails just like ": value", which is why colon + 1 is valid further
    // down.
    size_t colon = h.find(':');
    std::string name(colon == std::string::npos ? "" : strings::trimSpace(std::string_view(h).substr(0, colon)));
    if (name.empty()) return Error::cli(ExitCode::Usage, "--header must be in 'Name: value' format");
    std::string value(strings::trimSpace(std::string_view(h).substr(colon + 1)));
    // The last header of a name wins whatever its case: "Accept: a" followed by "accept: b" leaves
    // only the second.
    std::erase_if(out, [&](const auto& kv) { return strings::equalsIgnoringCase(kv.first, name); });
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

Result<std::shared_ptr<const qv::api::RequestBody>> readInput(ApiOptions& o) {
  // A null body means that no input was asked for; apiRun tests for it when choosing the method.
  if (strings::trimSpace(o.input).empty()) return std::shared_ptr<const qv::api::RequestBody>();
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

Status apiRun(ApiOptions& o) {
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  auto body = readInput(o);
  if (!body) return body.error();
  auto headers = parseHeaders(o.headers);
  if (!headers) return headers.error();
  std::string method = strings::toUpper(strings::trimSpace(o.method));
  if (method.empty()) method = "GET";
  // With --input the default GET turns into POST, but a GET given explicitly stays GET.
  if (!o.flagChanged("method") && *body && method == "GET") method = "POST";

  // The answer is copied to standard output as it arrives, so its size costs
  // no memory.
  OutStream& out = o.io->out();
  auto writeFailed = [] { return Error::make("failed to write response: write error"); };
  bool wrote = false;
  char lastByte = 0;
  auto copy = [&](std::string_view chunk) -> Status {
    // An empty chunk must not reach back(), nor count as output.
    if (chunk.empty()) return okStatus();
    out.writeRaw(chunk);
    if (!out.good()) return writeFailed();
    wrote = true;
    lastByte = chunk.back();
    return okStatus();
  };
  qv::api::ResponseSink sink{{}, copy};
  auto resp = (*client)->rawREST(method, o.endpoint, *body, *headers, &sink);
  if (!resp) return resp.error();
  if (Status st = copy(resp->body); !st) return st;  // an answer that was not streamed
  // An empty answer prints nothing, not even a newline.
  if (!wrote) return {};
  if (lastByte != '\n') out.writeRaw("\n");
  // A buffered write may fail only when flushed, so the stream is checked once more afterwards.
  out.flush();
  if (!out.good()) return writeFailed();
  return {};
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
  // An array, not the comma-separated slice type, since a header value may hold commas itself.
  cmd->flags().addStringArray(&opts->headers, "header", 'H', {}, "Additional HTTP header (Name: value)");
  cmd->flags().addString(&opts->input, "input", 0, "", "Read request body from file (use - for stdin)");
  cmd->bindArg(&opts->endpoint);
  // cmd is a structured binding, which a return does not move from by itself, and a unique_ptr
  // cannot be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::api_command
