#pragma once
// The REST client of the service's version 5 API: builds request addresses,
// sets the standard headers, sends through HttpClient and turns error answers
// into API errors.
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/http_client.h"
#include "api/records/user.h"
#include "api/url.h"
#include "core/json_text.h"
#include "core/result.h"

namespace qv::api {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RawResponse {
  int statusCode = 0;
  HttpHeaders header;  // canonical names, every value
  std::string body;
};

class Client {
 public:
  Client(std::shared_ptr<HttpClient> http, std::string host, std::string token, std::string tokenSource = {});

  const std::string& host() const { return host_; }
  const std::string& token() const { return token_; }
  const std::string& tokenSource() const { return tokenSource_; }
  void setHost(std::string host) { host_ = std::move(host); }
  void setToken(std::string token, std::string source) {
    token_ = std::move(token);
    tokenSource_ = std::move(source);
  }
  HttpClient& httpClient() const { return *http_; }
  // Where uploads and downloads go: a client of its own with the long time
  // limit, made on first use; without a maker, the API client serves.
  using TransferClientMaker = std::function<Result<std::shared_ptr<HttpClient>>()>;
  void setTransferClientMaker(TransferClientMaker make) { makeTransfer_ = std::move(make); }

  // https://<API host>/api/v5<path>: every request address of the API.
  std::string apiURL(std::string_view path) const;

  // JSON request and answer. `body` and `out` may be null; an empty answer
  // leaves `out` as it was.
  Status rest(std::string_view method, std::string_view path, const Json* body, Json* out);
  // The same, decoding the answer into a record that has from_json.
  template <class T>
  Status rest(std::string_view method, std::string_view path, const Json* body, T* out);

  // The same request, with the answer's text for the caller to decode
  // (empty when the service sent no body).
  Result<std::string> restBody(std::string_view method, std::string_view path, const Json* body);

  // One page of a listing: a JSON GET whose answer body may hold at most
  // `maxBytes`; `bytes` gets the size of the body.
  Status getPage(std::string_view path, uint64_t maxBytes, Json* out, uint64_t* bytes);
  // The same page as text.
  Result<std::string> getPageBody(std::string_view path, uint64_t maxBytes);

  Result<std::string> getText(std::string_view path);
  // A form-encoded request ("POST", "PATCH") with a JSON answer.
  Status sendForm(std::string_view method, std::string_view path, const Form& form, Json* out);

  // The address RawREST sends to: a relative endpoint lands under /api/v5
  // (unless it names its own /api/ version); an absolute one must be https on
  // the client's host.
  Result<std::string> rawURL(std::string_view endpoint) const;
  // With a `sink`, the body of a 2xx answer goes there as it arrives, without
  // any limit of size, and the response holds none; an error of the sink
  // itself comes back unchanged. Without one, `maxBody` may lower the size of
  // the body held in memory.
  Result<RawResponse> rawREST(std::string_view method, std::string_view endpoint,
                              std::shared_ptr<const RequestBody> body, const HeaderList& headers,
                              const ResponseSink* sink = nullptr, std::optional<uint64_t> maxBody = std::nullopt);

  // PUT of `data` to an upload address the service handed out. No token is
  // sent; the address and headers carry their own authority. Uses the long
  // transfer time limit.
  Status uploadToURL(std::string_view url, std::string_view fileName, std::shared_ptr<const RequestBody> data,
                     std::string_view contentType, const HeaderList& headers);
  Status uploadToURL(std::string_view url, std::string_view fileName, std::string data,
                     std::string_view contentType, const HeaderList& headers) {
    return uploadToURL(url, fileName, RequestBody::fromString(std::move(data)), contentType, headers);
  }

  // GET of an asset address through the transfer client, the body streamed
  // to `sink`, which is opened only for a 200 answer. The token
  // goes along only when the address is on the API host's origin. Returns the
  // number of bytes handed to the sink. With an `expectedSize` above 0 the body
  // must be exactly that long: the first byte beyond it ends the transfer
  // unwritten, and a shorter body fails once it has ended ("download failed:
  // downloaded N bytes, expected M"). Errors: "download failed: ..."; an
  // error of the sink itself comes back unchanged.
  Result<uint64_t> download(std::string_view url, ResponseSink sink, uint64_t expectedSize = 0);

 private:
  Result<HttpRequest> newRequest(std::string_view method, std::string url) const;
  Result<HttpRequest> newJsonRequest(std::string_view method, std::string_view path, const Json* body) const;
  std::optional<Credential> credential() const;
  Result<HttpClient*> transferClient();
  Result<std::string> send(HttpRequest req);
  Status decodeInto(const std::string& body, Json* out);

  std::shared_ptr<HttpClient> http_;
  TransferClientMaker makeTransfer_;
  std::shared_ptr<HttpClient> transfer_;
  std::string host_;
  std::string token_;
  std::string tokenSource_;
};

// The error of an answer with status 400 or more: its APIError when the body
// names a message, otherwise "API error: <status line>" still carrying the status.
Error errorFromResponse(const HttpResponse& resp);

// The API host of a configured web host.
std::string apiHostFor(std::string_view configuredHost);

// User operations.
Result<User> currentUser(Client& client);
Result<User> getUser(Client& client, std::string_view login);
// The user that owns `token` on the API host of `configuredHost`.
Result<User> verifyToken(std::shared_ptr<HttpClient> http, std::string_view configuredHost, std::string token);
Result<std::vector<std::string>> resolveUserIDs(Client& client, const std::vector<std::string>& logins);

template <class T>
Status Client::rest(std::string_view method, std::string_view path, const Json* body, T* out) {
  Json j;
  bool filled = false;
  Json* target = out ? &j : nullptr;
  if (Status st = rest(method, path, body, target); !st) return st;
  filled = out && !j.is_null();
  if (!filled) return okStatus();
  try {
    *out = j.template get<T>();
  } catch (const std::exception& e) {
    return Error::make(std::string("failed to parse response: ") + e.what());
  }
  return okStatus();
}

}  // namespace qv::api
