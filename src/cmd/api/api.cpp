/*
 * Sends one REST request described by the command's flags and prints the answer. newCmdAPI binds
 * the flags to ApiOptions, and apiRun hands those to planRequest, which settles method, endpoint
 * and field body and reports conflicting flags before a client is made. The --input body and the
 * headers are then read, still ahead of the request itself. From there the answer takes one of
 * three paths: all pages joined into one list, one whole answer held for the jq filter, or a
 * stream copied out chunk by chunk.
 */
#include "cmd/api/api.h"
#include "cmdutil/command.h"

#include <optional>

#include "api/client.h"
#include "cmd/api/endpoint_query.h"
#include "cmd/api/fields.h"
#include "cmd/api/pages.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/json_output.h"
#include "core/strings.h"
#include "text/user_text.h"

namespace qv::cmd::api_command {
namespace {

struct ApiOptions : cmdutil::CommandOptions {
  std::string endpoint;
  std::string method;
  std::vector<std::string> headers;
  std::string input;
  bool paginate = false;
  // -f and -F each keep their own list for the flag machinery; `fields`
  // holds both in the order they were given.
  std::vector<std::string> rawFields;
  std::vector<std::string> typedFields;
  std::vector<cli::GivenValue> fields;
  cmdutil::JsonOutput jq;  // --jq only
};

// Cuts each header at its first colon, so the value may hold further colons and may be empty. A
// missing colon and a blank name give the same usage error.
Result<qv::api::HeaderList> parseHeaders(const std::vector<std::string>& raw) {
  qv::api::HeaderList out;
  for (const auto& h : raw) {
    size_t colon = h.find(':');
    std::string name(colon == std::string::npos ? "" : strings::trimSpace(std::string_view(h).substr(0, colon)));
    if (name.empty()) return Error::cli(ExitCode::Usage, "--header must be in 'Name: value' format");
    std::string value(strings::trimSpace(std::string_view(h).substr(colon + 1)));
    // Names compare without regard to case and the last one given wins: "Accept: a" followed by
    // "accept: b" leaves only "accept: b", at the end of the list.
    std::erase_if(out, [&](const auto& kv) { return strings::equalsIgnoringCase(kv.first, name); });
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// A blank --input counts as not given, here and in everything that asks this function.
bool hasInput(const ApiOptions& o) { return !strings::trimSpace(o.input).empty(); }

// A null pointer means that no input was named; an empty file or empty standard input still goes
// through fromString.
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
  std::shared_ptr<const qv::api::RequestBody> fieldsBody;  // the fields as JSON, when they are no query
  std::optional<PagedEndpoint> pages;
};

Result<RequestPlan> planRequest(ApiOptions& o) {
  const bool withFields = !o.fields.empty();
  // Besides keeping the request to one body, this leaves standard input with a single reader:
  // "--input -" and "-F key=@-" can't both be in play.
  if (withFields && hasInput(o)) return Error::cli(ExitCode::Usage, "--input cannot be combined with -f/-F");
  RequestPlan plan;
  // Upper case from here on, so "-X patch" matches the comparisons below and is sent as PATCH.
  plan.method = strings::toUpper(strings::trimSpace(o.method));
  if (plan.method.empty()) plan.method = "GET";
  // Fields of a paged listing stay in its query.
  if (!o.flagChanged("method") && plan.method == "GET" && (hasInput(o) || (withFields && !o.paginate)))
    plan.method = "POST";
  // Checked after the switch to POST above, so "--paginate --input f" fails here unless --method
  // GET is given, while "--paginate -f state=all" is still a GET and passes.
  if (o.paginate && plan.method != "GET")
    return Error::cli(ExitCode::Usage, "--paginate works only with GET requests");
  plan.endpoint = o.endpoint;
  if (withFields) {
    // Field files and standard input are read at this point, so a missing file is reported before
    // the client is made.
    auto fields = readFields(o.fields, o.io->in());
    if (!fields) return fields.error();
    // Decided by the final method: "-f a=1" alone became a POST and sends {"a":1}, while "--method
    // GET -f a=1" adds a=1 to the endpoint's query.
    if (plan.method == "GET" || plan.method == "DELETE")
      plan.endpoint = withAddedQuery(o.endpoint, fieldsQuery(*fields));
    else
      plan.fieldsBody = qv::api::RequestBody::fromString(jsonCompact(*fields, false));
  }
  if (o.paginate) {
    // Must follow the merging of the fields, so that "-f per_page=50" is found in the query and
    // sets the page size just as one written in the endpoint does.
    auto pages = pagedEndpoint(plan.endpoint);
    if (!pages) return pages.error();
    plan.pages = std::move(*pages);
  }
  return plan;
}

// The one step every answer is printed through, whole or in pieces as they
// arrive: its bytes as the service sent them, then a newline if the text
// lacks one.
class AnswerPrinter {
 public:
  explicit AnswerPrinter(OutStream& out) : out_(out) {}

  Status write(std::string_view chunk) {
    // An empty chunk has no last byte to remember, and it must not count as output, or finish
    // would add a newline to an empty answer.
    if (chunk.empty()) return okStatus();
    out_.writeRaw(chunk);
    if (!out_.good()) return writeFailed();
    wrote_ = true;
    lastByte_ = chunk.back();
    return okStatus();
  }

  // Call once after the last write. An empty answer prints nothing at all, not even a newline.
  Status finish() {
    if (!wrote_) return okStatus();
    if (lastByte_ != '\n') out_.writeRaw("\n");
    out_.flush();
    // Tested after the flush, because a buffered write may fail only when its bytes are pushed
    // out.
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
  auto plan = planRequest(o);
  if (!plan) return plan.error();
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  // At most one source supplies a body, since planRequest refuses fields together with --input.
  // Fields that went into the query leave this null, and readInput then returns null too.
  std::shared_ptr<const qv::api::RequestBody> body = plan->fieldsBody;
  if (!body) {
    auto input = readInput(o);
    if (!input) return input.error();
    body = std::move(*input);
  }
  auto headers = parseHeaders(o.headers);
  if (!headers) return headers.error();

  AnswerPrinter printer(o.io->out());
  if (plan->pages) {
    // Printed only once every page is in: a failure leaves no half list.
    auto list = readAllPages(**client, *plan->pages, body, *headers);
    if (!list) return list.error();
    // The filter sees the joined list, not single pages: "--jq length" over pages of 100 and 20
    // entries prints 120.
    if (o.jq.filter) return cmdutil::printFiltered(*o.io, *o.jq.filter, *list);
    if (Status st = printer.write(*list); !st) return st;
    return printer.finish();
  }
  if (o.jq.filter) {
    // The program needs the whole answer; it is read into memory, within the
    // usual answer limit, instead of streamed.
    auto resp = (*client)->rawREST(plan->method, plan->endpoint, body, *headers);
    if (!resp) return resp.error();
    return cmdutil::printFiltered(*o.io, *o.jq.filter, resp->body);
  }
  // The answer is copied to standard output as it arrives, so its size costs
  // no memory.
  qv::api::ResponseSink sink{{}, [&printer](std::string_view chunk) { return printer.write(chunk); }};
  // The sink calls the local printer by reference and hands back its status, so a failed write to
  // standard output is reported to the client in the middle of the transfer.
  auto resp = (*client)->rawREST(plan->method, plan->endpoint, body, *headers, &sink);
  if (!resp) return resp.error();
  // When the body is empty this does nothing, because write returns early.
  if (Status st = printer.write(resp->body); !st) return st;  // an answer that was not streamed
  return printer.finish();
}

}  // namespace

// Builds the command. Both field flags also append to opts->fields, the only one of the three
// field lists that planRequest reads, so "-f a=1 -F b=2 -f c=3" keeps its order a, b, c.
std::unique_ptr<cli::Command> newCmdAPI(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "api <endpoint>", "Make an authenticated Quarvel REST API request", apiRun);
  cmd->longText =
      "Make an authenticated Quarvel REST API request.\n\n"
      "The endpoint may be written with or without a leading slash; it gets the prefix /api/v5\n"
      "unless it starts with /api/. The answer's body is printed as received.\n\n"
      "-f key=value adds a string field; -F key=value adds a typed one: true, false, null and\n"
      "integers become JSON values, @path the file's contents (@- standard input), and anything\n"
      "else stays a string. key[]=value adds to a list. For GET and DELETE the fields go into\n"
      "the query string; otherwise they are sent as a JSON object, and the method becomes POST\n"
      "unless --method is given.\n\n"
      "--paginate reads a GET listing page by page with the page and per_page parameters (100\n"
      "entries a page unless the endpoint sets per_page) and prints all entries as one JSON list;\n"
      "its fields stay in the query unless --method says otherwise.\n\n"
      "--jq filters the answer with a jq expression (see: qv help --topic formatting).";
  cmd->example =
      "  # Changed files of a pull request\n"
      "  $ qv api repos/owner/repo/pulls/12/files\n\n"
      "  # Commits of one file on a branch\n"
      "  $ qv api \"repos/owner/repo/commits?sha=main&path=README.md\"\n\n"
      "  # Every issue of a repository, all pages as one list\n"
      "  $ qv api --paginate \"repos/owner/repo/issues?state=all\"\n\n"
      "  # How many there are\n"
      "  $ qv api --paginate repos/owner/repo/issues -f state=all --jq length\n\n"
      "  # POST a JSON body made of fields\n"
      "  $ qv api repos/owner/repo/milestones -f title=v2.0 -F description=@notes.md\n\n"
      "  # PATCH with a JSON body from a file\n"
      "  $ qv api repos/owner/repo/issues/I123 --method PATCH --input body.json";
  cmd->args = cli::exactArgs(1);
  cmd->flags().addString(&opts->method, "method", 'X', "GET", "HTTP method");
  cmd->flags().addStringArray(&opts->headers, "header", 'H', {}, "Additional HTTP header (Name: value)");
  cmd->flags().addString(&opts->input, "input", 0, "", "Read request body from file (use - for stdin)");
  cmd->flags().addBool(&opts->paginate, "paginate", 0, false, "Fetch every page of a GET listing and print one list");
  cmd->flags()
      .addStringArray(&opts->rawFields, "raw-field", 'f', {}, "Add a string field (key=value)")
      .alsoInOrder(&opts->fields);
  // The flag is registered under the constant that splitField compares with; a name spelled out
  // separately here could drift, and -F values would then be taken as plain strings.
  cmd->flags()
      .addStringArray(&opts->typedFields, std::string(kTypedFieldFlag), 'F', {},
                      "Add a typed field (key=value): true, false, null, integers, @file")
      .alsoInOrder(&opts->fields);
  cmdutil::addJqFlag(*cmd, &opts->jq);
  cmd->bindArg(&opts->endpoint);
  // The explicit move is needed because a structured binding is not moved implicitly on return,
  // and a unique_ptr can't be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::api_command
