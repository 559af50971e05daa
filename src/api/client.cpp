/*
 * Every request is built against the client's host, with the token attached as a credential tied
 * to that host's https origin. The JSON, text and form helpers all pass through newRequest and
 * then send, which turns transport failures and statuses from 400 up into errors. rawREST,
 * uploadToURL and download talk to the HTTP client themselves, because they stream, keep response
 * headers or word their errors differently; the last two go through transferClient. Host and token
 * are read anew for each request, so setHost and setToken affect those built afterwards. The user
 * lookups at the end are thin layers over a Client.
 */
#include "api/client.h"

#include "api/endpoint.h"
#include "api/records/api_id.h"

#include <cmath>

#include <fmt/format.h>

#include "api/hosts.h"
#include "core/strings.h"
#include "core/utf8.h"

namespace qv::api {
namespace {

// Escapes just the quote and the backslash, so a"b comes out as "a\"b"; other bytes pass through
// as they are.
std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A sink's open callback gets a bare number, so a throwaway response is filled in to word the
// status exactly as HttpResponse does.
std::string statusLineOf(int status) {
  HttpResponse r;
  r.status = status;
  return r.statusLine();
}

// Decodes an error body the way the service writes it. Nullopt when the body is
// not such an object or a member has the wrong kind.
std::optional<ApiErrorData> decodeApiError(const std::string& body) {
  Json j;
  try {
    j = Json::parse(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  ApiErrorData d;
  // A literal null counts as a well-formed answer with no texts, which errorFromResponse then
  // reports by status line alone.
  if (j.is_null()) return d;
  if (!j.is_object()) return std::nullopt;
  if (auto it = j.find("error_code"); it != j.end() && !it->is_null()) {
    // This test has to come first: is_number_integer is also true for unsigned values, and
    // get<int64_t> would turn 9223372036854775808 into a negative code.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    if (!it->is_number_integer()) return std::nullopt;
    d.errorCode = it->get<int64_t>();
  }
  std::pair<const char*, std::string*> texts[] = {
      {"message", &d.message}, {"error_message", &d.errorMessage}, {"error", &d.errorName},
      {"error_code_name", &d.errorCodeName}};
  // An absent or null member leaves its text empty, but one member of the wrong kind rejects the
  // whole body: {"message":"x","error":5} yields nullopt and "x" is not reported.
  for (auto& [key, field] : texts) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  return d;
}

// A text of the service quoted in an error: at most this many characters.
constexpr size_t kMaxQuotedChars = 1000;

// Steps by decoded characters instead of bytes, so the cut falls between characters: 1000
// three-byte characters keep all 3000 bytes. A text of exactly 1000 characters returns unchanged;
// one of 1001 loses its last and gains the ellipsis.
std::string cutQuoted(std::string text) {
  size_t at = 0;
  for (size_t n = 0; n < kMaxQuotedChars && at < text.size(); ++n) at += utf8::decode(std::string_view(text).substr(at)).second;
  if (at >= text.size()) return text;
  text.resize(at);
  return text + "…";
}

// Control characters or blanks cannot be part of a token, and would break the
// request's header.
bool validToken(std::string_view token) {
  // An empty token passes, which lets a client without a token send anonymous requests.
  for (size_t i = 0; i < token.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could compare as negative and be refused as
    // control characters.
    auto c = static_cast<unsigned char>(token[i]);
    if (c <= 0x20 || c == 0x7f) return false;
    // C1 controls, U+0080 to U+009F.
    if (c == 0xc2 && i + 1 < token.size() && static_cast<unsigned char>(token[i + 1]) <= 0x9f) return false;
  }
  return true;
}

// `sink` with a note in `fromSink` when the sink itself fails, so that its
// error can be told from the transfer's.
ResponseSink noteSinkFailure(ResponseSink sink, std::shared_ptr<bool> fromSink) {
  // The callbacks hold copies of the sink's functions and share the flag, so the caller can read
  // it once the transfer is over. A sink may leave out open or write; the missing one then counts
  // as success.
  return ResponseSink{
      [open = sink.open, fromSink](int status) -> Status {
        if (!open) return okStatus();
        Status st = open(status);
        if (!st) *fromSink = true;
        return st;
      },
      [write = sink.write, fromSink](std::string_view chunk) -> Status {
        if (!write) return okStatus();
        Status st = write(chunk);
        if (!st) *fromSink = true;
        return st;
      }};
}

bool isFramingHeader(std::string_view name) {
  for (std::string_view framing : {"Content-Length", "Transfer-Encoding", "Host", "Connection"})
    if (strings::equalsIgnoringCase(name, framing)) return true;
  return false;
}

}  // namespace

Error errorFromResponse(const HttpResponse& resp) {
  auto d = decodeApiError(resp.body);
  // An error_code alone is not enough: {"error_code":7} takes the fallback below, which carries
  // the HTTP status but not that code.
  if (d && (!d->message.empty() || !d->errorMessage.empty() || !d->errorName.empty() || !d->errorCodeName.empty())) {
    d->statusCode = resp.status;
    for (std::string* text : {&d->message, &d->errorMessage, &d->errorName, &d->errorCodeName})
      *text = cutQuoted(std::move(*text));
    return Error::api(*d);
  }
  ApiErrorData bare;
  bare.statusCode = resp.status;
  return Error::api(bare, "API error: " + resp.statusLine());
}

Client::Client(std::shared_ptr<HttpClient> http, std::string host, std::string token, std::string tokenSource)
    : http_(std::move(http)), host_(std::move(host)), token_(std::move(token)), tokenSource_(std::move(tokenSource)) {}

std::string Client::apiURL(std::string_view path) const { return fmt::format("https://{}/api/v5{}", host_, path); }

// The made client is kept, so later calls reuse it and a maker set afterwards is not consulted. A
// failed attempt is not remembered, and the next transfer runs the maker again. The returned
// pointer stays owned by this object.
Result<HttpClient*> Client::transferClient() {
  if (transfer_) return transfer_.get();
  if (!makeTransfer_) return http_.get();
  auto made = makeTransfer_();
  if (!made) return Error::wrap("failed to create download HTTP client", made.error());
  transfer_ = std::move(*made);
  return transfer_.get();
}

// Nullopt means the request goes out without credentials, either because there is no token or
// because the host does not form an https origin.
std::optional<Credential> Client::credential() const {
  if (token_.empty()) return std::nullopt;
  auto origin = httpsOrigin(host_);
  if (!origin) return std::nullopt;
  return Credential{"Bearer " + token_, *origin};
}

Result<HttpRequest> Client::newRequest(std::string_view method, std::string url) const {
  if (!validToken(token_)) return Error::make("token contains invalid characters");
  // HTTP gives methods and header names the same grammar, so the header check serves for both.
  if (!validHeaderName(method)) return Error::make(fmt::format("failed to create request: invalid method {}", quoteText(method)));
  // Parsed only to reject a bad address early; the text itself is what goes into the request, so
  // it must be moved after this check.
  if (auto u = parseUrl(url); !u) return Error::wrap("failed to create request", u.error());
  HttpRequest req;
  req.method = std::string(method);
  req.url = std::move(url);
  req.credential = credential();
  return req;
}

namespace {
// A cut-off answer already names itself; anything else failed to be sent.
Error sendFailure(const Error& err) {
  // Recognised by how the message begins, so text put in front of such an error before it gets
  // here would make it look like a failed send.
  if (err.message().starts_with(kResponseReadFailed)) return err;
  return Error::wrap("request failed", err);
}
}  // namespace

// Hands back just the body; callers that need the status or headers use rawREST.
Result<std::string> Client::send(HttpRequest req) {
  auto resp = http_->send(std::move(req));
  if (!resp) return sendFailure(resp.error());
  if (resp->status >= 400) return errorFromResponse(*resp);
  return std::move(resp->body);
}

Status Client::decodeInto(const std::string& body, Json* out) {
  // With no `out` the body is not parsed at all, so a caller that ignores the answer does not fail
  // on its format.
  if (!out || body.empty()) return okStatus();
  // Parsed into a local first, so `out` keeps its old value when the text is malformed.
  Result<Json> parsed = parseJson(body);
  if (!parsed) return Error::wrap("failed to parse response", parsed.error());
  *out = std::move(*parsed);
  return okStatus();
}

Result<HttpRequest> Client::newJsonRequest(std::string_view method, std::string_view path, const Json* body) const {
  std::string payload;
  if (body) {
    // Encoding can throw, while callers expect failures in the Result, so the exception is
    // converted here.
    try {
      payload = jsonCompact(*body);
    } catch (const std::exception& e) {
      return Error::make(std::string("failed to marshal request body: ") + e.what());
    }
  }
  auto req = newRequest(method, apiURL(path));
  if (!req) return req.error();
  req->headers.set("Accept", "application/json");
  req->headers.set("Content-Type", "application/json");
  // A null pointer sends no body, which differs from a pointer to a JSON null, whose encoded text
  // is sent.
  if (body) req->body = RequestBody::fromString(std::move(payload));
  return req;
}

Result<std::string> Client::restBody(std::string_view method, std::string_view path, const Json* body) {
  auto req = newJsonRequest(method, path, body);
  if (!req) return req.error();
  return send(std::move(*req));
}

Status Client::rest(std::string_view method, std::string_view path, const Json* body, Json* out) {
  auto text = restBody(method, path, body);
  if (!text) return text.error();
  return decodeInto(*text, out);
}

Result<std::string> Client::getPageBody(std::string_view path, uint64_t maxBytes) {
  auto req = newJsonRequest("GET", path, nullptr);
  if (!req) return req.error();
  req->maxBody = maxBytes;
  return send(std::move(*req));
}

Status Client::getPage(std::string_view path, uint64_t maxBytes, Json* out, uint64_t* bytes) {
  auto text = getPageBody(path, maxBytes);
  if (!text) return text.error();
  // Recorded before decoding, so the caller learns the size even when the page fails to parse; a
  // failed request leaves it untouched.
  if (bytes) *bytes = text->size();
  return decodeInto(*text, out);
}

Result<std::string> Client::getText(std::string_view path) {
  auto req = newRequest("GET", apiURL(path));
  if (!req) return req.error();
  req->headers.set("Accept", "*/*");
  return send(std::move(*req));
}

Status Client::sendForm(std::string_view method, std::string_view path, const Form& form, Json* out) {
  auto req = newRequest(method, apiURL(path));
  if (!req) return req.error();
  req->headers.set("Accept", "application/json");
  req->headers.set("Content-Type", "application/x-www-form-urlencoded");
  req->body = RequestBody::fromString(encodeForm(form));
  auto text = send(std::move(*req));
  if (!text) return text.error();
  return decodeInto(*text, out);
}

Result<std::string> Client::rawURL(std::string_view endpoint) const {
  std::string e(strings::trimSpace(endpoint));
  if (e.starts_with("http://")) return Error::make("api endpoint must use https");
  if (e.starts_with("https://")) {
    auto u = parseUrl(e);
    if (!u) return Error::wrap("invalid api endpoint", u.error());
    if (!strings::equalsIgnoringCase(u->authority, host_))
      return Error::make(fmt::format("api endpoint host must be {}", host_));
    return e;
  }
  if (!e.starts_with('/')) e.insert(e.begin(), '/');
  if (e.starts_with("/api/")) return fmt::format("https://{}{}", host_, e);
  return apiURL(e);
}

Result<RawResponse> Client::rawREST(std::string_view method, std::string_view endpoint,
                                    std::shared_ptr<const RequestBody> body, const HeaderList& headers,
                                    const ResponseSink* sink, std::optional<uint64_t> maxBody) {
  auto url = rawURL(endpoint);
  if (!url) return url.error();
  auto req = newRequest(strings::toUpper(method), std::move(*url));
  if (!req) return req.error();
  // Defaults go in before the caller's headers, so that a caller's own Accept or Content-Type has
  // the last word.
  req->headers.set("Accept", "application/json");
  if (body) req->headers.set("Content-Type", "application/json");
  for (const auto& [name, value] : headers) {
    std::string_view n = strings::trimSpace(name);
    if (n.empty()) continue;
    // The canonical spelling lets the Authorization lookup below find the header however the
    // caller wrote it.
    req->headers.set(canonicalHeaderKey(n), value);
  }
  // An Authorization of the caller's own is bound to the API host like the token,
  // and the token replaces it.
  if (auto own = req->headers.get("Authorization")) {
    // Taken out of the plain headers in every case, even when the client's token wins, so the
    // value travels only as an origin-bound credential.
    req->headers.remove("Authorization");
    if (!req->credential) {
      auto origin = httpsOrigin(host_);
      if (origin) req->credential = Credential{*own, *origin};
    }
  }
  req->body = std::move(body);
  auto fromSink = std::make_shared<bool>(false);
  if (sink) req->sink = noteSinkFailure(*sink, fromSink);
  req->maxBody = maxBody;
  auto resp = http_->send(std::move(*req));
  // The flag decides who is to blame: the sink's own error returns unchanged, anything else gets
  // the wording of a failed request.
  if (!resp) return *fromSink ? resp.error() : sendFailure(resp.error());
  if (resp->status >= 400) return errorFromResponse(*resp);
  return RawResponse{resp->status, std::move(resp->headers), std::move(resp->body)};
}

Status Client::uploadToURL(std::string_view url, std::string_view /*fileName*/, std::shared_ptr<const RequestBody> data,
                           std::string_view contentType, const HeaderList& headers) {
  auto target = parseUrl(url);
  if (!target || target->scheme != "https")
    return Error::make("failed to create upload request: upload address must be an absolute https URL");
  // Built by hand instead of through newRequest, which would attach the client's token.
  HttpRequest req;
  req.method = "PUT";
  req.url = std::string(url);
  req.headers.set("Content-Type", contentType);
  for (const auto& [name, value] : headers) {
    if (!validHeaderName(name) || !validHeaderValue(value))
      return Error::make("failed to create upload request: the service sent an invalid upload header");
    // The framing of the body is the program's own: a length or encoding from
    // the service would announce other bytes than the file's.
    if (isFramingHeader(name)) continue;
    req.headers.set(canonicalHeaderKey(name), value);
  }
  // Credentials the service handed out stay with the upload host.
  if (auto auth = req.headers.get("Authorization")) {
    req.headers.remove("Authorization");
    req.credential = Credential{*auth, target->origin()};
  }
  req.body = std::move(data);
  req.timeout = longTransferTimeout();
  // Asked for after the address and headers have passed, so a rejected upload does not create the
  // transfer client.
  auto transfer = transferClient();
  if (!transfer) return transfer.error();
  auto resp = (*transfer)->send(std::move(req));
  if (!resp) return Error::wrap("upload failed", resp.error());
  if (resp->status >= 400)
    return Error::make(fmt::format("upload failed: {} - {}", resp->statusLine(), cutQuoted(std::move(resp->body))));
  return okStatus();
}

namespace {
// Used for both too long and too short bodies. The prefix matters: download passes on errors that
// begin with it without wrapping them again.
Error downloadLengthError(uint64_t got, uint64_t expected) {
  return Error::make(fmt::format("download failed: downloaded {} bytes, expected {}", got, expected));
}
}  // namespace

Result<uint64_t> Client::download(std::string_view url, ResponseSink sink, uint64_t expectedSize) {
  if (!isAbsoluteHttps(url))
    return Error::make("failed to create request: asset address must be an absolute https URL");
  // newRequest is not used here, so its token check is repeated.
  if (!validToken(token_)) return Error::make("token contains invalid characters");
  HttpRequest req;
  req.url = std::string(url);
  req.credential = credential();
  // This flag and the two below are shared pointers because the callbacks move into the request
  // with their own copies, while this function reads the flags after the send.
  auto fromSink = std::make_shared<bool>(false);
  ResponseSink tracked = noteSinkFailure(std::move(sink), fromSink);
  // A body longer than announced is refused at its first extra byte, so an
  // endless one is not read on and on.
  auto received = std::make_shared<uint64_t>(0);
  auto lengthExceeded = std::make_shared<bool>(false);
  req.sink = ResponseSink{[open = tracked.open](int status) -> Status {
                            // Refused before the caller's open runs, so an answer such as 206
                            // never opens the destination.
                            if (status != 200) return Error::make("download failed: " + statusLineOf(status));
                            return open(status);
                          },
                          [write = tracked.write, received, lengthExceeded, expectedSize](std::string_view chunk) -> Status {
                            *received += chunk.size();
                            // Counted before writing: with 10 expected and chunks of 8 and 4, the
                            // second brings the count to 12 and none of its 4 bytes are written.
                            // An expected size of 0 turns the check off.
                            if (expectedSize > 0 && *received > expectedSize) {
                              *lengthExceeded = true;
                              return downloadLengthError(*received, expectedSize);
                            }
                            return write(chunk);
                          }};
  auto transfer = transferClient();
  if (!transfer) return transfer.error();
  auto resp = (*transfer)->send(std::move(req));
  if (!resp) {
    // These errors already carry their final wording; a second "download failed" in front would
    // only repeat it, and a sink's error must stay as it was.
    if (*fromSink || *lengthExceeded || resp.error().message().starts_with("download failed: ")) return resp.error();
    return Error::wrap("download failed", resp.error());
  }
  // Catches an answer that came back without the sink's open being asked, such as an error status.
  if (resp->status != 200) return Error::make("download failed: " + resp->statusLine());
  // Longer bodies were stopped in the write callback, so this finds short ones, such as 7 bytes of
  // 10.
  if (expectedSize > 0 && resp->sinkBytes != expectedSize) return downloadLengthError(resp->sinkBytes, expectedSize);
  return resp->sinkBytes;
}

// "example.com" becomes "api.example.com", and "api.example.com" stays as it is. The length test
// keeps a bare "api." from passing as already prefixed. An empty setting means the default host.
std::string apiHostFor(std::string_view configured) {
  if (configured.empty() || configured == kDefaultWebHost) return std::string(kDefaultApiHost);
  if (configured == kDefaultApiHost || (configured.starts_with("api.") && configured.size() > 4))
    return std::string(configured);
  return "api." + std::string(configured);
}


namespace {
Result<User> getUserAt(Client& client, const std::string& path) {
  return restRecord<User>(client, "GET", path, nullptr);
}
}  // namespace

Result<User> currentUser(Client& client) { return getUserAt(client, "/user"); }

Result<User> getUser(Client& client, std::string_view login) {
  auto seg = pathSegment(login);
  // A login that cannot form a path segment fails here, before any request is sent.
  if (!seg) return seg.error();
  return getUserAt(client, "/users/" + *seg);
}

// Uses a temporary client, so a token can be tried without changing the host or token of one
// already in use.
Result<User> verifyToken(std::shared_ptr<HttpClient> http, std::string_view configuredHost, std::string token) {
  Client client(std::move(http), apiHostFor(configuredHost), std::move(token));
  return currentUser(client);
}

// Sends one request per login, in order, so ids[i] belongs to logins[i] and a repeated login is
// looked up and returned twice. The first failure ends the run and discards the ids gathered so
// far; an empty list sends nothing.
Result<std::vector<std::string>> resolveUserIDs(Client& client, const std::vector<std::string>& logins) {
  std::vector<std::string> ids;
  ids.reserve(logins.size());
  for (const auto& login : logins) {
    auto user = getUser(client, login);
    if (!user) return Error::wrap(fmt::format("resolve user {}", quoteText(login)), user.error());
    std::string id = formatApiId(user->id);
    if (id.empty()) return Error::make(fmt::format("resolve user {}: missing user id", quoteText(login)));
    ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace qv::api
