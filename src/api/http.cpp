/*
 * Implements the data side of HTTP: header fields, request bodies, error marks and status text. A
 * body is a recipe, not data in motion: its `open` function makes a reader, and the reader is
 * drained until it returns 0. String and file bodies hand out a new reader from the start on every
 * call, which lets a request be sent again, while a stream body refuses a second opening. Two
 * failure kinds are recognised later by the text at the root of an error chain, so wrapping such
 * an error with more context does not hide it.
 */
#include "api/http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/strings.h"
#include "term/iostreams.h"

namespace qv::api {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also matches the terminating NUL of its list, so a zero byte has to be ruled out
  // separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

class StringReader final : public BodyReader {
 public:
  explicit StringReader(std::shared_ptr<const std::string> data) : data_(std::move(data)) {}
  Result<size_t> read(char* buf, size_t n) override {
    // At the end of the data this gives 0, which is how readers signal the end.
    size_t k = std::min(n, data_->size() - pos_);
    std::memcpy(buf, data_->data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  // Shared with the body that opened the reader, so the text stays alive for whichever of them
  // lasts longer, without a copy per attempt.
  std::shared_ptr<const std::string> data_;
  size_t pos_ = 0;
};

class FileReader final : public BodyReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  // The reader owns the descriptor it was given and closes it when destroyed.
  ~FileReader() override { ::close(fd_); }
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t k = ::read(fd_, buf, n);
      if (k >= 0) return static_cast<size_t>(k);
      // A read interrupted by a signal has transferred nothing and is simply tried again; other
      // failures end the body with the system's error text.
      if (errno != EINTR) return Error::make(std::strerror(errno));
    }
  }

 private:
  int fd_;
};

class StreamReader final : public BodyReader {
 public:
  explicit StreamReader(InStream& in) : in_(in) {}
  Result<size_t> read(char* buf, size_t n) override {
    long k = in_.read(buf, n);
    if (k < 0) return Error::make("read error");
    return static_cast<size_t>(k);
  }

 private:
  // Borrowed, not owned: destroying the reader leaves the stream open.
  InStream& in_;
};

}  // namespace

void HttpHeaders::set(std::string_view name, std::string_view value) {
  // The old fields go first, so the replacement moves to the end of the order instead of keeping
  // the earlier position.
  remove(name);
  add(name, value);
}

void HttpHeaders::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return strings::equalsIgnoringCase(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  // With several fields of one name, the one added first wins; `values` returns them all.
  for (const auto& f : fields_)
    if (strings::equalsIgnoringCase(f.first, name)) return f.second;
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_)
    if (strings::equalsIgnoringCase(f.first, name)) out.push_back(f.second);
  return out;
}

std::string canonicalHeaderKey(std::string_view name) {
  // The whole name is checked before anything is changed, so a name with a space, for example,
  // comes back exactly as given and not half converted.
  for (unsigned char c : name)
    if (!isTokenChar(c)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The letter after each hyphen starts a new word: "x-REQUEST-id" becomes "X-Request-Id".
    upper = c == '-';
  }
  return out;
}

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!isTokenChar(c)) return false;
  return true;
}

bool validHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the view
  // would end before it. CR or LF in a value could end the header line early and start another
  // field.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::shared_ptr<const RequestBody> RequestBody::fromString(std::string data) {
  auto shared = std::make_shared<const std::string>(std::move(data));
  auto body = std::make_shared<RequestBody>();
  body->length = shared->size();
  // The lambda holds its own reference to the text, and each reader made from it begins at
  // position 0.
  body->open = [shared]() -> Result<std::unique_ptr<BodyReader>> {
    return std::unique_ptr<BodyReader>(std::make_unique<StringReader>(shared));
  };
  return body;
}

Result<std::shared_ptr<const RequestBody>> RequestBody::fromFile(const std::string& path) {
  struct stat st {};
  // A missing file is reported here, before any request is made. Permission to read is only tested
  // when the body is opened.
  if (::stat(path.c_str(), &st) != 0) return Error::make(fmt::format("{}: {}", path, std::strerror(errno)));
  auto body = std::make_shared<RequestBody>();
  body->length = static_cast<uint64_t>(st.st_size);
  // Captures the path and not a descriptor, so each attempt gets an independent file offset and
  // nothing stays open between attempts.
  body->open = [path]() -> Result<std::unique_ptr<BodyReader>> {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::make(fmt::format("{}: {}", path, std::strerror(errno)));
    return std::unique_ptr<BodyReader>(std::make_unique<FileReader>(fd));
  };
  // Spelled out because Result would otherwise need two user-defined conversions in a row, which
  // the language does not do implicitly.
  return std::shared_ptr<const RequestBody>(std::move(body));
}

std::shared_ptr<const RequestBody> RequestBody::fromStream(InStream& in) {
  auto body = std::make_shared<RequestBody>();
  // No length is set either, as the size of a stream is unknown until it has been read.
  body->repeatable = false;
  // Held by shared pointer so that copies of the `open` function share one flag; a plain captured
  // bool would let each copy open the stream once.
  auto used = std::make_shared<bool>(false);
  body->open = [&in, used]() -> Result<std::unique_ptr<BodyReader>> {
    if (*used) return Error::make("body stream already consumed");
    *used = true;
    return std::unique_ptr<BodyReader>(std::make_unique<StreamReader>(in));
  };
  return body;
}

Result<std::string> readAll(const RequestBody& body) {
  // This uses up the single opening of a stream body, so such a body cannot be sent afterwards.
  auto reader = body.open();
  if (!reader) return reader.error();
  std::string out;
  char buf[16384];
  for (;;) {
    auto n = (*reader)->read(buf, sizeof buf);
    if (!n) return n.error();
    // A zero-length read is the only successful way out; an error discards what was gathered so
    // far.
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

namespace {
// The hidden root of a not-sent failure; its text is never shown.
constexpr std::string_view kNotSentMark = "request not sent";
}  // namespace

// The mark goes in as the cause, which leaves `message` as the text of the outer error while
// requestNotSent can still find it.
Error notSentError(std::string message) {
  return Error::withCause(std::move(message), Error::make(std::string(kNotSentMark)));
}

Error responseTooLargeError() {
  return Error::wrap(kResponseReadFailed, Error::make(std::string(kResponseTooLarge)));
}

bool isResponseTooLarge(const Error& err) {
  // Walks down to the root and compares only there, so an outer error that happens to carry the
  // same text, but has a cause, does not match.
  for (const Error* e = &err; e; e = e->cause())
    if (!e->cause() && e->kind() == Error::Kind::Plain && e->message() == kResponseTooLarge) return true;
  return false;
}

bool isWriteMethod(std::string_view method) {
  // The comparison is case-sensitive: "post" does not count as a write, so methods must be in
  // upper case.
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool requestNotSent(const Error& err) {
  for (const Error* e = &err; e; e = e->cause())
    if (!e->cause() && e->kind() == Error::Kind::Plain && e->message() == kNotSentMark) return true;
  return false;
}

std::string HttpResponse::statusLine() const {
  // The standard phrase takes precedence over the server's own. An unlisted code such as 599 shows
  // the server's reason, or just "599" when none was sent.
  std::string_view text = statusText(status);
  if (text.empty()) text = reason;
  if (text.empty()) return std::to_string(status);
  return fmt::format("{} {}", status, text);
}

std::string_view statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // An empty view means the code is not listed, and statusLine relies on this to fall back to
    // the server's reason.
    default: return {};
  }
}

}  // namespace qv::api
