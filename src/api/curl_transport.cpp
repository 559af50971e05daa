#include "api/curl_transport.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "core/shared_library.h"
#include "core/strings.h"

namespace qv::api {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// The libcurl entry points, resolved at run time; curl.h is used for its types
// and constants only.
struct CurlApi {
  CURLcode (*globalInit)(long);
  CURL* (*easyInit)();
  CURLcode (*setopt)(CURL*, CURLoption, ...);
  CURLcode (*perform)(CURL*);
  CURLcode (*getinfo)(CURL*, CURLINFO, ...);
  void (*reset)(CURL*);
  void (*cleanup)(CURL*);
  const char* (*strerror)(CURLcode);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
};

Result<const CurlApi*> loadCurl() {
  static std::once_flag once;
  static CurlApi api{};
  static std::string failure;
  std::call_once(once, [] {
    // libcurl links GnuTLS only for protocols never enabled here (RTMP, LDAP),
    // yet GnuTLS sets itself up as it loads: 0.7 MiB and a few file reads on
    // every run. Whoever needs it later initialises it explicitly. The
    // setting is dropped again so that children see the caller's environment.
    const bool callerSet = std::getenv("GNUTLS_NO_IMPLICIT_INIT") != nullptr;
    if (!callerSet) setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);
    failure = shared_library::openWith("libcurl.so.4", [](void* lib) {
      using shared_library::resolve;
      return resolve(lib, "curl_global_init", api.globalInit) && resolve(lib, "curl_easy_init", api.easyInit) &&
             resolve(lib, "curl_easy_setopt", api.setopt) && resolve(lib, "curl_easy_perform", api.perform) &&
             resolve(lib, "curl_easy_getinfo", api.getinfo) && resolve(lib, "curl_easy_reset", api.reset) &&
             resolve(lib, "curl_easy_cleanup", api.cleanup) && resolve(lib, "curl_easy_strerror", api.strerror) &&
             resolve(lib, "curl_slist_append", api.slistAppend) &&
             resolve(lib, "curl_slist_free_all", api.slistFreeAll);
    });
    if (!callerSet) unsetenv("GNUTLS_NO_IMPLICIT_INIT");
    if (!failure.empty()) return;
    if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) failure = "libcurl could not be initialised";
  });
  if (!failure.empty()) return Error::make("failed to load libcurl: " + failure);
  return &api;
}

const CurlApi* loadedApi() {
  auto r = loadCurl();
  return r ? *r : nullptr;
}

// CURLOPT_PROTOCOLS, named by number because its name is marked deprecated;
// libcurl older than 7.85 knows only this one.
constexpr auto kProtocolsBefore785 = static_cast<CURLoption>(CURLOPTTYPE_LONG + 181);

struct Transfer {
  const CurlApi* api = nullptr;
  CURL* h = nullptr;
  const HttpRequest* req = nullptr;
  const CurlSettings* settings = nullptr;
  HttpResponse resp;
  bool finalHeaders = false;

  std::unique_ptr<BodyReader> reader;
  std::optional<Error> readError;
  bool readEof = false;

  bool sinkOpened = false;
  std::optional<Error> sinkError;
  bool tooLarge = false;
  bool outOfMemory = false;  // a callback could not allocate

  std::chrono::steady_clock::time_point start;
  bool prereqDone = false;
  std::vector<int> sockets;  // opened during this transfer
  std::optional<std::chrono::steady_clock::time_point> tcpConnectedAt;
  std::optional<std::chrono::steady_clock::time_point> sentAt;
  std::string abortReason;
  char errbuf[CURL_ERROR_SIZE] = {};
};

// Space and tabs around a field; a line end may still sit on the right.
std::string_view trimHeaderSpace(std::string_view s) {
  return strings::trimRight(strings::trimLeft(s, " \t"), " \t\r\n");
}

size_t onHeaderUnguarded(char* buf, size_t size, size_t n, void* ud) {
  auto& t = *static_cast<Transfer*>(ud);
  std::string_view raw(buf, size * n);
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    size_t sp = line.find(' ');
    int code = 0;
    std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    for (size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) code = code * 10 + (rest[i] - '0');
    t.resp.status = code;
    t.resp.reason = rest.size() > 4 ? std::string(trimHeaderSpace(rest.substr(4))) : std::string();
    t.resp.headers.clear();
    t.finalHeaders = false;
  } else if (line.empty()) {
    if (t.resp.status >= 200) t.finalHeaders = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    t.resp.headers.add(canonicalHeaderKey(trimHeaderSpace(line.substr(0, colon))),
                       trimHeaderSpace(line.substr(colon + 1)));
  }
  return raw.size();
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Size up to which a body of unknown size grows step by step.
constexpr uint64_t kGrowthStepLimit = 1 << 20;

bool parseLength(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Failures that leave no doubt the request never left, also for a libcurl too
// old to report when the request is about to be sent.
bool failedBeforeSending(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return true;
    default:
      return false;
  }
}

size_t onWriteUnguarded(char* buf, size_t size, size_t n, void* ud) {
  auto& t = *static_cast<Transfer*>(ud);
  size_t len = size * n;
  if (t.req->sink && isSuccess(t.resp.status)) {
    if (!t.sinkOpened) {
      t.sinkOpened = true;
      if (t.req->sink->open) {
        if (Status st = t.req->sink->open(t.resp.status); !st) {
          t.sinkError = st.error();
          return 0;
        }
      }
    }
    if (t.req->sink->write) {
      if (Status st = t.req->sink->write(std::string_view(buf, len)); !st) {
        t.sinkError = st.error();
        return 0;
      }
    }
    t.resp.sinkBytes += len;
    return len;
  }
  // Held in memory: never more than the limit, and an announced size above it
  // is refused before anything is read.
  std::string& body = t.resp.body;
  const uint64_t limit = std::min(t.settings->maxBodySize, t.req->maxBody.value_or(t.settings->maxBodySize));
  if (body.empty()) {
    uint64_t announced = 0;
    if (auto cl = t.resp.headers.get("Content-Length"); cl && parseLength(*cl, announced)) {
      if (announced > limit) {
        t.tooLarge = true;
        return 0;
      }
      body.reserve(announced);
    }
  }
  if (len > limit - body.size()) {
    t.tooLarge = true;
    return 0;
  }
  // A body of unknown size grows in small steps up to 1 MiB and then takes
  // the whole limit at once: memory the allocator keeps from many large
  // steps, and the copy of each, would cost more than the body itself. Pages
  // of the reservation that are never written cost nothing.
  if (body.size() + len > body.capacity()) {
    uint64_t want = std::bit_ceil(std::max<uint64_t>(body.size() + len, 16384));
    body.reserve(want > kGrowthStepLimit ? limit : std::min(want, limit));
  }
  body.append(buf, len);
  return len;
}

size_t onReadUnguarded(char* buf, size_t size, size_t n, void* ud) {
  auto& t = *static_cast<Transfer*>(ud);
  auto got = t.reader->read(buf, size * n);
  if (!got) {
    t.readError = got.error();
    return CURL_READFUNC_ABORT;
  }
  if (*got == 0) t.readEof = true;
  return *got;
}

int onSeekUnguarded(void* ud, curl_off_t offset, int origin) {
  auto& t = *static_cast<Transfer*>(ud);
  // libcurl rewinds to resend the body, for instance on a fresh connection.
  if (offset != 0 || origin != SEEK_SET || !t.req->body || !t.req->body->repeatable) return CURL_SEEKFUNC_CANTSEEK;
  auto reader = t.req->body->open();
  if (!reader) {
    t.readError = reader.error();
    return CURL_SEEKFUNC_FAIL;
  }
  t.reader = std::move(*reader);
  t.readEof = false;
  return CURL_SEEKFUNC_OK;
}

// libcurl is C: no exception may pass through it. A callback that runs out of
// memory ends the transfer, and perform's caller raises it again.
template <class R, class F>
R curlGuarded(void* ud, R fail, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    static_cast<Transfer*>(ud)->outOfMemory = true;
    return fail;
  }
}

size_t onHeader(char* buf, size_t size, size_t n, void* ud) {
  return curlGuarded(ud, size_t{0}, [&] { return onHeaderUnguarded(buf, size, n, ud); });
}
size_t onWrite(char* buf, size_t size, size_t n, void* ud) {
  return curlGuarded(ud, size_t{0}, [&] { return onWriteUnguarded(buf, size, n, ud); });
}
size_t onRead(char* buf, size_t size, size_t n, void* ud) {
  return curlGuarded(ud, size_t{CURL_READFUNC_ABORT}, [&] { return onReadUnguarded(buf, size, n, ud); });
}
int onSeek(void* ud, curl_off_t offset, int origin) {
  return curlGuarded(ud, int{CURL_SEEKFUNC_FAIL}, [&] { return onSeekUnguarded(ud, offset, origin); });
}

int onPrereq(void* ud, char*, char*, int, int) {
  static_cast<Transfer*>(ud)->prereqDone = true;
  return CURL_PREREQFUNC_OK;
}

// Opens the sockets of this transfer itself, so the progress callback can tell
// when TCP has connected (libcurl reports its connect time only after TLS too).
curl_socket_t onOpenSocketUnguarded(void* ud, curlsocktype, curl_sockaddr* addr) {
  int fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  if (fd >= 0) static_cast<Transfer*>(ud)->sockets.push_back(fd);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

curl_socket_t onOpenSocket(void* ud, curlsocktype purpose, curl_sockaddr* addr) {
  return curlGuarded(ud, curl_socket_t{CURL_SOCKET_BAD}, [&] { return onOpenSocketUnguarded(ud, purpose, addr); });
}

// Watches the two phases libcurl has no limit of its own for: the TLS handshake
// (from the TCP connection to the moment the request can be sent; through a
// proxy this includes the tunnel set-up) and the wait for the answer's headers
// once the request has been sent completely.
int onProgressUnguarded(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(ud);
  auto now = std::chrono::steady_clock::now();
  if (!t.prereqDone) {
    if (!t.tcpConnectedAt) {
      for (int fd : t.sockets) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
          t.tcpConnectedAt = now;
          break;
        }
      }
    }
    if (t.tcpConnectedAt && now - *t.tcpConnectedAt > t.settings->tlsHandshakeTimeout) {
      t.abortReason = "TLS handshake timeout";
      return 1;
    }
    return 0;
  }
  if (t.finalHeaders) return 0;
  if (!t.sentAt && (!t.req->body || t.readEof)) t.sentAt = now;
  if (t.sentAt && now - *t.sentAt > t.settings->responseHeaderTimeout) {
    t.abortReason = "timeout awaiting response headers";
    return 1;
  }
  return 0;
}

int onProgress(void* ud, curl_off_t dt, curl_off_t dn, curl_off_t ut, curl_off_t un) {
  return curlGuarded(ud, 1, [&] { return onProgressUnguarded(ud, dt, dn, ut, un); });
}

long asMillis(Duration d) { return static_cast<long>(duration_cast<milliseconds>(d).count()); }
long asSeconds(Duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()); }

struct SlistGuard {
  const CurlApi* api;
  curl_slist* list = nullptr;
  ~SlistGuard() {
    if (list) api->slistFreeAll(list);
  }
};

Error curlDeadlineError() { return Error::make(std::string(kDeadlineExceeded)); }

// Names and values libcurl would pass on as they are: a line break in one
// would add a header line of its own.
Status checkCurlRequestHeaders(const HttpRequest& req) {
  for (const auto& [name, value] : req.headers.fields()) {
    if (!validHeaderName(name)) return Error::make(fmt::format("invalid header field name \"{}\"", name));
    if (!validHeaderValue(value)) return Error::make(fmt::format("invalid header field value for \"{}\"", name));
  }
  if (req.credential && !validHeaderValue(req.credential->authorization))
    return Error::make("invalid header field value for \"Authorization\"");
  return {};
}

// What is left of the request's deadline for curl's own time-out; 0 without one.
Result<long> curlTimeoutMs(const HttpRequest& req) {
  if (!req.deadline) return 0L;
  auto left = *req.deadline - std::chrono::steady_clock::now();
  if (left <= Duration(0)) return curlDeadlineError();
  // Rounded up, so that curl's time-out means the deadline has really passed.
  return static_cast<long>(std::chrono::ceil<milliseconds>(left).count());
}

void setCurlConnectionOptions(const CurlApi& api, CURL* h, const CurlSettings& settings, long timeoutMs,
                              char* errbuf) {
  if (api.setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_UNKNOWN_OPTION)
    api.setopt(h, kProtocolsBefore785, static_cast<long>(CURLPROTO_HTTPS));
  api.setopt(h, CURLOPT_NOSIGNAL, 1L);
  api.setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api.setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api.setopt(h, CURLOPT_USERAGENT, "qv");
  api.setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  api.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, asMillis(settings.connectTimeout));
  if (timeoutMs > 0) api.setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  api.setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  api.setopt(h, CURLOPT_TCP_KEEPIDLE, asSeconds(settings.keepAlive));
  api.setopt(h, CURLOPT_TCP_KEEPINTVL, asSeconds(settings.keepAlive));
  api.setopt(h, CURLOPT_MAXCONNECTS, settings.maxIdleConnections);
  api.setopt(h, CURLOPT_MAXAGE_CONN, asSeconds(settings.idleConnectionTimeout));
  api.setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, asMillis(settings.expectContinueTimeout));
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) api.setopt(h, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) api.setopt(h, CURLOPT_CAPATH, d);
}

void setCurlCallbacks(const CurlApi& api, CURL* h, Transfer& t) {
  api.setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  api.setopt(h, CURLOPT_HEADERDATA, &t);
  api.setopt(h, CURLOPT_WRITEFUNCTION, &onWrite);
  api.setopt(h, CURLOPT_WRITEDATA, &t);
  // A body streamed to a sink (an asset to disk) comes in larger pieces:
  // fewer calls and writes per byte. Set every time: the handle is reused.
  api.setopt(h, CURLOPT_BUFFERSIZE, t.req->sink ? 256L * 1024 : 16L * 1024);
  api.setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  api.setopt(h, CURLOPT_XFERINFODATA, &t);
  api.setopt(h, CURLOPT_NOPROGRESS, 0L);
  api.setopt(h, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
  api.setopt(h, CURLOPT_OPENSOCKETDATA, &t);
  if (api.setopt(h, CURLOPT_PREREQFUNCTION, &onPrereq) == CURLE_OK) api.setopt(h, CURLOPT_PREREQDATA, &t);
  else t.prereqDone = true;  // an old libcurl: only the header wait is watched
}

// The method, the body and the header lines; `headers` must outlive perform.
Status setCurlRequest(const CurlApi& api, CURL* h, Transfer& t, SlistGuard& headers) {
  const HttpRequest& req = *t.req;
  auto addHeader = [&](const std::string& name, const std::string& value) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers.list = api.slistAppend(headers.list, line.c_str());
  };
  for (const auto& [name, value] : req.headers.fields()) addHeader(name, value);
  if (req.credential) addHeader("Authorization", req.credential->authorization);

  const std::string& m = req.method;
  if (req.body) {
    auto reader = req.body->open();
    if (!reader) return Error::wrap("failed to read request body", reader.error());
    t.reader = std::move(*reader);
    api.setopt(h, CURLOPT_UPLOAD, 1L);
    api.setopt(h, CURLOPT_READFUNCTION, &onRead);
    api.setopt(h, CURLOPT_READDATA, &t);
    api.setopt(h, CURLOPT_SEEKFUNCTION, &onSeek);
    api.setopt(h, CURLOPT_SEEKDATA, &t);
    if (req.body->length) api.setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*req.body->length));
    // libcurl would announce the body and wait for "100 Continue" first: a
    // second round trip for every write.
    if (!req.headers.has("Expect")) headers.list = api.slistAppend(headers.list, "Expect:");
    if (m != "PUT") api.setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    api.setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    api.setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (m == "POST" || m == "PUT" || m == "PATCH") {
      // An explicit empty body, sent with Content-Length: 0.
      api.setopt(h, CURLOPT_POSTFIELDS, "");
      api.setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      if (!req.headers.has("Content-Type")) headers.list = api.slistAppend(headers.list, "Content-Type:");
    }
    api.setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  if (headers.list) api.setopt(h, CURLOPT_HTTPHEADER, headers.list);
  // libcurl sends a request again by itself when a reused connection closes
  // without an answer, though the service may have acted on the first one. A
  // write gets a connection of its own, which libcurl never does that on.
  if (isWriteMethod(m)) api.setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  return {};
}

// Why perform failed with `rc`, most specific cause first.
Error curlTransferError(const CurlApi& api, CURLcode rc, const Transfer& t) {
  const HttpRequest& req = *t.req;
  if (t.tooLarge) return responseTooLargeError();
  if (t.sinkError) return *t.sinkError;
  if (t.readError) return Error::wrap("failed to read request body", *t.readError);
  if (rc == CURLE_OPERATION_TIMEDOUT && req.deadline && std::chrono::steady_clock::now() >= *req.deadline)
    return curlDeadlineError();
  std::string detail = !t.abortReason.empty() ? t.abortReason
                       : t.errbuf[0]          ? std::string(t.errbuf)
                                              : std::string(api.strerror(rc));
  if (t.finalHeaders) return Error::wrap(kResponseReadFailed, Error::make(detail));
  if (!t.prereqDone || failedBeforeSending(rc)) return notSentError(std::move(detail));
  return Error::make(detail);
}

}  // namespace

CurlTransport::CurlTransport(CurlSettings settings) : settings_(settings) {}

CurlTransport::~CurlTransport() {
  if (easy_) loadedApi()->cleanup(static_cast<CURL*>(easy_));
}

Result<HttpResponse> CurlTransport::send(const HttpRequest& req) {
  auto loaded = loadCurl();
  if (!loaded) return loaded.error();
  const CurlApi& api = **loaded;
  auto timeoutMs = curlTimeoutMs(req);
  if (!timeoutMs) return timeoutMs.error();
  if (Status st = checkCurlRequestHeaders(req); !st) return st.error();

  if (!easy_) {
    easy_ = api.easyInit();
    if (!easy_) return Error::make("failed to create a libcurl handle");
  } else {
    // Keeps the connection cache and TLS sessions, drops the previous options.
    api.reset(static_cast<CURL*>(easy_));
  }
  CURL* h = static_cast<CURL*>(easy_);

  Transfer t;
  t.api = &api;
  t.h = h;
  t.req = &req;
  t.settings = &settings_;
  t.start = std::chrono::steady_clock::now();

  api.setopt(h, CURLOPT_URL, req.url.c_str());
  setCurlConnectionOptions(api, h, settings_, *timeoutMs, t.errbuf);
  setCurlCallbacks(api, h, t);
  SlistGuard headers{&api};
  if (Status st = setCurlRequest(api, h, t, headers); !st) return st.error();

  CURLcode rc = api.perform(h);
  // Nothing set on the handle may point into this frame after it returns.
  api.setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  api.setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  if (rc == CURLE_OK) {
    if (req.sink && isSuccess(t.resp.status) && !t.sinkOpened && req.sink->open) {
      if (Status st = req.sink->open(t.resp.status); !st) return st.error();
    }
    t.resp.url = req.url;
    return std::move(t.resp);
  }
  if (t.outOfMemory) throw std::bad_alloc();
  return curlTransferError(api, rc, t);
}

}  // namespace qv::api
