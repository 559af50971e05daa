#pragma once
// The one HTTP interface of the program: a request goes in, an answer or an
// error comes out. The curl transport, the retry decorator and the test fake all
// implement Transport; HttpClient adds the overall time limit and redirects.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/clock.h"
#include "core/result.h"

namespace qv {
class InStream;
}

namespace qv::api {

// Header fields in the order they were added; names compare without case.
class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Replaces every field of that name by one field with `value`.
  void set(std::string_view name, std::string_view value);
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  // First value of the field, or nullopt.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Field> fields_;
};

// "content-type" -> "Content-Type". A name that is not a valid header token is
// returned unchanged.
std::string canonicalHeaderKey(std::string_view name);
// A header name is a non-empty token; a value holds no CR, LF or NUL.
bool validHeaderName(std::string_view name);
bool validHeaderValue(std::string_view value);

// Reads a request body in pieces.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Up to n bytes into buf; 0 at the end.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

// A request body. `open` gives a fresh reader each time it is called when the
// body is repeatable; a body read from a stream can be opened only once.
struct RequestBody {
  std::function<Result<std::unique_ptr<BodyReader>>()> open;
  std::optional<uint64_t> length;  // known size, if any
  bool repeatable = true;

  static std::shared_ptr<const RequestBody> fromString(std::string data);
  // Opens the file anew for every attempt; the size is taken when this is called.
  static Result<std::shared_ptr<const RequestBody>> fromFile(const std::string& path);
  // Reads the stream as it comes; the stream must outlive the request.
  static std::shared_ptr<const RequestBody> fromStream(InStream& in);
};

// Reads a whole body into memory.
Result<std::string> readAll(const RequestBody& body);

// Receives the body of a 2xx answer instead of memory, without any limit of
// size. Other answers (errors, redirects) are kept in memory so they can be
// reported.
struct ResponseSink {
  // Called once before the first chunk (also for an empty body); an error
  // aborts the transfer.
  std::function<Status(int status)> open;
  std::function<Status(std::string_view chunk)> write;
};

// Where a credential may be sent: scheme, host and port.
struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without brackets
  int port = 0;
  bool operator==(const Origin&) const = default;
};

// The Authorization value of a request and the one origin it belongs to.
struct Credential {
  std::string authorization;  // for example "Bearer <token>"
  Origin origin;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::shared_ptr<const RequestBody> body;  // null: no body
  // Sent as the Authorization header only to its own origin.
  std::optional<Credential> credential;
  std::optional<ResponseSink> sink;
  // Overall limit of this request, replacing the client's own.
  std::optional<Duration> timeout;
  // Largest answer body held in memory for this request, when below the
  // transport's own limit (what is left of a listing's budget).
  std::optional<uint64_t> maxBody;
  // Set by HttpClient: the instant by which every attempt and wait must be over.
  std::optional<TimePoint> deadline;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // as the server sent it (empty for HTTP/2)
  HttpHeaders headers;
  std::string body;           // empty when the body went to the sink
  uint64_t sinkBytes = 0;     // bytes handed to the sink
  std::string url;            // the address that gave this answer

  // "404 Not Found": the code and the standard reason phrase.
  std::string statusLine() const;
};

// The standard reason phrase of a status code, or empty.
std::string_view statusText(int status);

// The error text of a request that ran out of its overall time limit.
inline constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";
// The prefix of a failure after the answer's status arrived: the service has
// acted on the request, so it is never sent again.
inline constexpr std::string_view kResponseReadFailed = "failed to read response";

// An answer body held in memory (to be decoded, or read for an error message)
// is refused once it passes this size: reading stops there. Bodies handed to a
// sink have no limit.
inline constexpr uint64_t kMaxResponseBody = uint64_t(64) << 20;
inline constexpr std::string_view kResponseTooLarge = "response too large";
// "failed to read response: response too large"
Error responseTooLargeError();
bool isResponseTooLarge(const Error& err);

// A failure before any byte of the request left (no connection, tunnel or TLS
// session could be made): the service cannot have acted on it, so even a
// request that must not be repeated may be sent again. The message is
// `message`; requestNotSent finds the mark anywhere in a chain of errors.
Error notSentError(std::string message);
bool requestNotSent(const Error& err);

// POST, PUT, PATCH and DELETE: requests the service may act on. Such a request
// is sent again only when it certainly did not arrive, or was answered 429 or
// 503; it never shares a connection libcurl might silently resend it on.
bool isWriteMethod(std::string_view method);

class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<HttpResponse> send(const HttpRequest& req) = 0;
};

using Logger = std::function<void(std::string_view line)>;

}  // namespace qv::api
