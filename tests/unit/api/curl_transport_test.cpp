// The real transport against a local TLS server with a throw-away CA.
#include "api/curl_transport.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "api/client.h"
#include "api/http_client.h"
#include "testkit/lib/connect_proxy.h"
#include "testkit/lib/test_ca.h"
#include "testkit/testkit.h"

namespace qv::api {
namespace {

using namespace std::chrono_literals;

// Distinctive enough that a plain substring search for it in paths, headers and messages cannot
// match by chance.
constexpr const char* kSecretToken = "qvt_Z9sEcReT0kEn";

// Everything a server saw of one request, except the Authorization value.
struct Seen {
  std::string method;
  std::string path;
  // The client's source port. Requests that share a connection share this number, so counting
  // distinct values counts connections.
  int remotePort = 0;
  // Unset when the header was absent, which the redirect tests must tell apart from an empty
  // value.
  std::optional<std::string> authorization;
  // Kept apart from `authorization` so that a search for the token here finds it only where it
  // does not belong.
  std::string rest;  // query and the other headers as text
};

class TlsServer {
 public:
  explicit TlsServer(const testkit::TestCertificates& certs) : svr_(certs.certFile.c_str(), certs.keyFile.c_str()) {
    // httplib closes a keep-alive connection after a set number of requests. The high limit keeps
    // the server from ending one itself, so any extra connection a test counts was the client's
    // doing.
    svr_.set_keep_alive_max_count(1000);
    // Recorded before the answer goes out, so a client that has its answer sees the record.
    svr_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      record(req);
      // Unhandled lets normal routing go on, so a request is recorded whether or not a route
      // matches it.
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // The socket is bound before the thread starts, so port() is valid as soon as the constructor
    // returns.
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
  }
  ~TlsServer() {
    // stop() makes listen_after_bind return. Without it the join would wait forever, and
    // destroying a joinable thread ends the process.
    svr_.stop();
    thread_.join();
  }
  httplib::SSLServer& svr() { return svr_; }
  int port() const { return port_; }
  // Returns a copy made under the lock, since handlers may still be appending on the server's
  // threads.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  // Runs on the server's threads. The record is built first, so the lock is held just for the
  // append.
  void record(const httplib::Request& req) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    s.remotePort = req.remote_port;
    for (const auto& [k, v] : req.params) s.rest += k + "=" + v + "\n";
    for (const auto& [k, v] : req.headers) {
      // Header names are case-insensitive, so the token's header is picked out however the client
      // spells it.
      if (strcasecmp(k.c_str(), "Authorization") == 0) s.authorization = v;
      else s.rest += k + ": " + v + "\n";
    }
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(std::move(s));
  }

  httplib::SSLServer svr_;
  int port_ = 0;
  // Started in the constructor's body, when mu_ and seen_ below already exist although they are
  // declared later.
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// Certificates are made once for the suite, while each test gets its own server and therefore an
// empty request record.
class CurlTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    certs_ = new testkit::TestCertificates(
        testkit::makeTestCertificates(dir_->path(), {"localhost", "127.0.0.1", "api.qv.test"}));
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete dir_;
  }
  void SetUp() override {
    // Proxy, certificate or timeout settings of the machine running the tests would otherwise
    // divert requests or change their limits. env_ puts them back after the test.
    for (const char* v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy",
                          "SSL_CERT_DIR", "QV_TIMEOUT"})
      env_.set(v, nullptr);
    env_.set("SSL_CERT_FILE", certs_->caFile.c_str());
  }
  std::string host() const { return "localhost:" + std::to_string(server_.port()); }

  static testkit::TempDir* dir_;
  static testkit::TestCertificates* certs_;
  testkit::ScopedEnv env_;
  // Needs certs_ to be set, which holds because gtest runs SetUpTestSuite before it constructs the
  // first fixture object.
  TlsServer server_{*certs_};
};
testkit::TempDir* CurlTransportTest::dir_ = nullptr;
testkit::TestCertificates* CurlTransportTest::certs_ = nullptr;

TEST_F(CurlTransportTest, OneConnectionServesTwentyRequests) {
  server_.svr().Get(R"(/api/v5/page)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"page\":" + req.get_param_value("n") + "}", "application/json");
  });
  Client client(newHttpClient(30s), host(), kSecretToken);
  // The client puts /api/v5 in front of the path, so "/page?n=1" arrives at the route above.
  // Echoing n shows that each answer belongs to its own request and not to an earlier one on the
  // shared connection.
  for (int i = 1; i <= 20; ++i) {
    Json out;
    Status st = client.rest("GET", "/page?n=" + std::to_string(i), nullptr, &out);
    ASSERT_TRUE(st.ok()) << st.error().message();
    EXPECT_EQ(out["page"], i);
  }
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 20u);
  std::set<int> ports;
  for (const auto& s : seen) {
    ports.insert(s.remotePort);
    EXPECT_EQ(s.authorization, std::string("Bearer ") + kSecretToken);
  }
  // Twenty requests over one connection leave a single source port in the set; a reconnect would
  // add another.
  EXPECT_EQ(ports.size(), 1u) << "each request opened its own connection";
}

// libcurl is loaded with GnuTLS's own set-up switched off; git, editors and
// browsers started afterwards must not inherit that switch.
TEST_F(CurlTransportTest, LoadingLibcurlLeavesTheEnvironmentAsItWas) {
  server_.svr().Get("/api/v5/user", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"login":"octo"})", "application/json");
  });
  Client client(newHttpClient(30s), host(), kSecretToken);
  // The request has to succeed before the check below, as that proves libcurl was loaded and used
  // by then.
  ASSERT_TRUE(currentUser(client).ok());
  EXPECT_EQ(std::getenv("GNUTLS_NO_IMPLICIT_INIT"), nullptr);
}

// A body goes out with its request: libcurl's "Expect: 100-continue" would
// add a round trip to every write before the body left.
TEST_F(CurlTransportTest, BodiesGoWithoutWaitingForContinue) {
  // Answers with the number of body bytes the server read, so a body that is cut short or missing
  // shows up in the comparison.
  auto size = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
  };
  server_.svr().Post("/api/v5/body", size);
  server_.svr().Patch("/api/v5/body", size);
  server_.svr().Put("/api/v5/body", size);
  Client client(newHttpClient(30s), host(), kSecretToken);
  struct Case {
    const char* method;
    size_t bytes;
  } cases[] = {{"POST", 10}, {"POST", 2 << 20}, {"PATCH", 5000}, {"PUT", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + std::to_string(c.bytes));
    auto got = client.rawREST(c.method, "/body", RequestBody::fromString(std::string(c.bytes, 'x')), {});
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->body, "{\"size\":" + std::to_string(c.bytes) + "}");
  }
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (const auto& s : seen) EXPECT_EQ(s.rest.find("Expect"), std::string::npos) << s.rest;
}

TEST_F(CurlTransportTest, RedirectsKeepTheTokenHomeAndStayOnHttps) {
  int port = server_.port();
  server_.svr().Get("/api/v5/away", [port](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://127.0.0.1:" + std::to_string(port) + "/landing");
  });
  server_.svr().Get("/api/v5/home", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landing"); });
  server_.svr().Get("/api/v5/plain", [port](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://localhost:" + std::to_string(port) + "/landing");
  });
  server_.svr().Get("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  Client client(newHttpClient(30s), host(), kSecretToken);

  ASSERT_TRUE(client.rest("GET", "/away", nullptr, nullptr).ok());
  ASSERT_TRUE(client.rest("GET", "/home", nullptr, nullptr).ok());
  Status plain = client.rest("GET", "/plain", nullptr, nullptr);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message(), "request failed: redirect refused: target is not https");

  auto seen = server_.seen();
  // The order is away, landing, home, landing, plain. The refused redirect adds no sixth entry,
  // which shows that its target was never requested.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].path, "/landing");
  EXPECT_FALSE(seen[1].authorization.has_value()) << "token sent to another host";
  EXPECT_EQ(seen[3].path, "/landing");
  EXPECT_EQ(seen[3].authorization, std::string("Bearer ") + kSecretToken);
  EXPECT_EQ(seen[4].path, "/api/v5/plain");
}

TEST_F(CurlTransportTest, ReachesTheServiceThroughHttpsProxy) {
  server_.svr().Get("/api/v5/user", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"login":"via-proxy"})", "application/json");
  });
  testkit::ConnectProxy proxy;
  proxy.route("api.qv.test:4443", server_.port());
  // Set before the client is created, so the proxy is in place whenever the transport reads its
  // environment.
  env_.set("HTTPS_PROXY", proxy.url().c_str());
  // api.qv.test resolves nowhere, so only the proxy can have reached it.
  Client client(newHttpClient(30s), "api.qv.test:4443", kSecretToken);
  auto user = currentUser(client);
  ASSERT_TRUE(user.ok()) << user.error().message();
  EXPECT_EQ(user->login, "via-proxy");
  // Exactly one tunnel, opened under the name the client asked for and not the local port it was
  // routed to.
  EXPECT_EQ(proxy.connects(), std::vector<std::string>{"api.qv.test:4443"});
}

TEST_F(CurlTransportTest, UntrustedCertificateIsRefused) {
  server_.svr().Get("/api/v5/user", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  testkit::TempDir other;
  // A second CA that did not sign the server's certificate. The host name still matches, so the
  // missing trust is the one reason left to refuse.
  auto foreign = testkit::makeTestCertificates(other.path(), {"localhost"});
  env_.set("SSL_CERT_FILE", foreign.caFile.c_str());
  Client client(std::make_shared<HttpClient>(std::make_shared<CurlTransport>(), 30s), host(), kSecretToken);
  Status st = client.rest("GET", "/user", nullptr, nullptr);
  ASSERT_FALSE(st.ok());
  // The handshake fails before any HTTP is sent, so neither the request nor its token reached the
  // server.
  EXPECT_TRUE(server_.seen().empty());
}

// Reads one number from a line such as "VmRSS:     5120 kB": atol skips the blanks and stops at
// the unit, giving 5120. Returns -1 when no line starts with `field`.
long statusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Peak resident memory growth (bytes) while `fn` runs.
template <class F>
long peakGrowth(F&& fn) {
  // The temporary stream is closed at the end of this statement, so the write has taken effect
  // before the size is read below.
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
  long before = statusKb("VmRSS:");
  fn();
  // VmHWM is the peak since the reset. From 40960 kB before to a peak of 73728 kB is 32768 kB,
  // returned as 33554432 bytes. Memory that `fn` frees again still counts.
  return (statusKb("VmHWM:") - before) * 1024;
}

// The measuring half of the test below; runs in a child process.
void measureStreamedDownload(TlsServer& server, const std::string& host, const std::string& reportPath) {
  constexpr size_t kSize = size_t(1) << 30;
  // 64 KiB in which byte i is the low eight bits of i * 7, so the expected value at any offset of
  // the download can be computed without keeping a copy.
  static const std::string chunk = [] {
    std::string c(1 << 16, '\0');
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<char>(i * 7);
    return c;
  }();
  auto provide = [](size_t offset, size_t length, httplib::DataSink& sink) {
    // Serves the chunk as an endless repetition, stopping at its end. Offset 70000 falls on
    // position 4464, so at most 61072 bytes go out and the next call starts at position 0.
    size_t n = std::min(length, chunk.size() - offset % chunk.size());
    return sink.write(chunk.data() + offset % chunk.size(), n);
  };
  server.svr().Get("/assets/big.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "application/octet-stream", provide);
  });
  server.svr().Get("/assets/mid.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(32u << 20, "application/octet-stream", provide);
  });
  Client client(newHttpClient(30s), host, kSecretToken);
  auto transfer = newDownloadHttpClientWithEnvTimeout();
  // Hands the client the same HttpClient the probe uses, so start-up costs such as loading libcurl
  // fall into the first measurement and not the second.
  client.setTransferClientMaker([transfer]() -> Result<std::shared_ptr<HttpClient>> { return transfer; });

  // The probe must notice a body held whole in memory.
  long wholeGrowth = peakGrowth([&] {
    // No sink is set, so the 32 MiB body is collected in resp->body and must appear as growth.
    HttpRequest req;
    req.url = "https://" + host + "/assets/mid.bin";
    auto resp = transfer->send(req);
    // A failed ASSERT leaves just this lambda. The report is still written, but the child then
    // exits with a failure that the parent notices.
    ASSERT_TRUE(resp.ok());
    EXPECT_EQ(resp->body.size(), 32u << 20);
  });

  uint64_t received = 0;
  bool intact = true;
  auto started = std::chrono::steady_clock::now();
  long growth = peakGrowth([&] {
    ResponseSink sink{{}, [&](std::string_view c) {
                        // Checks the first byte of each piece against its offset, so `received`
                        // must be advanced afterwards. At offset 70000 the position is 4464, and
                        // 4464 * 7 = 31248 has the low byte 16.
                        intact = intact && static_cast<char>((received % chunk.size()) * 7) == c[0];
                        received += c.size();
                        return okStatus();
                      }};
    auto n = client.download("https://" + host + "/assets/big.bin", sink);
    ASSERT_TRUE(n.ok()) << n.error().message();
    EXPECT_EQ(*n, kSize);
  });
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The parent reads these values back by position, so both sides must keep the same order.
  // `intact` is written as 0 or 1.
  std::ofstream(reportPath) << wholeGrowth << " " << growth << " " << received << " " << intact << " " << secs;
}

// The sanitizer keeps freed memory in quarantine, which would look like growth,
// so the download runs in a child process with the quarantine switched off.
TEST_F(CurlTransportTest, StreamedGigabyteDownloadStaysSmall) {
  // Set only in the child's environment below. It tells the re-run test to measure instead of
  // starting yet another child.
  if (const char* report = std::getenv("QV_TEST_DOWNLOAD_REPORT")) {
    measureStreamedDownload(server_, host(), report);
    return;
  }
  testkit::TempDir tmp;
  std::string report = tmp.file("report"), log = tmp.file("child.log");
  std::vector<std::string> env;
  std::string asan = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    // Existing options are kept and ours go last, because the sanitizer lets a later setting
    // override an earlier one. 13 is the length of "ASAN_OPTIONS=".
    if (v.starts_with("ASAN_OPTIONS=")) asan = std::string(v.substr(13)) + ":" + asan;
    else env.emplace_back(v);
  }
  env.push_back("ASAN_OPTIONS=" + asan);
  env.push_back("QV_TEST_DOWNLOAD_REPORT=" + report);
  std::vector<char*> envp;
  // These pointers refer into the strings of `env`, which must not grow or change from here on.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=CurlTransportTest.StreamedGigabyteDownloadStaysSmall";
  char* argv[] = {const_cast<char*>("qv_tests"), filter.data(), nullptr};

  // Everything the child needs is built before the fork. The server thread makes this process
  // multi-threaded, so until execve the child may use only async-signal-safe calls, which rules
  // out allocating memory.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execve("/proc/self/exe", argv, envp.data());
    // Reached only if execve failed. _exit skips the destructors and exit handlers of the copied
    // parent, and 127 makes the status check below fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // gtest exits with a non-zero status when an expectation failed in the child, so those failures
  // surface here together with its output.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testkit::readFile(log);

  // If the report is missing or unreadable, `received` is 0 and the size check fails.
  long wholeGrowth = 0, growth = 0;
  uint64_t received = 0;
  int intact = 0;
  double secs = 0;
  std::ifstream(report) >> wholeGrowth >> growth >> received >> intact >> secs;
  EXPECT_GT(wholeGrowth, 32L << 20) << "the memory probe missed a 32 MiB body";
  EXPECT_EQ(received, uint64_t(1) << 30);
  EXPECT_TRUE(intact);
  // 16 MiB is a sixty-fourth of what was transferred, so this holds only if the body is passed on
  // in pieces.
  EXPECT_LT(growth, 16L << 20) << "peak growth " << (growth >> 20) << " MiB";
  std::printf("1 GiB streamed in %.2f s, peak memory growth %.1f MiB\n", secs, static_cast<double>(growth) / (1 << 20));
}

TEST_F(CurlTransportTest, TokenAppearsOnlyInTheAuthorizationHeader) {
  int calls = 0;
  int port = server_.port();
  server_.svr().Get("/api/v5/flaky", [&](const httplib::Request&, httplib::Response& res) {
    // The first call fails and the second succeeds, so the retry layer has something to log and
    // the token travels on a repeated request as well.
    if (++calls == 1) {
      res.status = 503;
      res.set_content("busy", "text/plain");
    } else {
      res.set_content("{}", "application/json");
    }
  });
  server_.svr().Post("/api/v5/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"message":"Not Found"})", "application/json");
  });
  server_.svr().Get("/api/v5/off", [port](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://127.0.0.1:" + std::to_string(port) + "/elsewhere");
  });
  server_.svr().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });

  std::vector<std::string> texts;  // everything the program could show
  // The retry layer's log lines go into `texts` too, since they are shown to users just like error
  // messages.
  auto retry = std::make_shared<RetryTransport>(std::make_shared<CurlTransport>(),
                                                RetryConfig{1, 10ms, 10ms, 2.0},
                                                [&](std::string_view l) { texts.emplace_back(l); });
  auto http = std::make_shared<HttpClient>(retry, 30s);
  Client client(http, host(), kSecretToken);
  auto keep = [&](const Status& st) {
    if (!st) texts.push_back(st.error().message());
  };
  keep(client.rest("GET", "/flaky", nullptr, nullptr));
  Json body = {{"title", "x"}};
  Status missing = client.rest("POST", "/missing", &body, nullptr);
  EXPECT_FALSE(missing.ok());
  keep(missing);
  keep(client.rest("GET", "/off", nullptr, nullptr));
  // An absolute address on a foreign host. The count of five requests further down confirms that
  // it added nothing at the server.
  auto raw = client.rawREST("GET", "https://evil.test/api/v5/user", nullptr, {});
  if (!raw) texts.push_back(raw.error().message());
  Client nowhere(http, "localhost:1", kSecretToken);  // nothing listens there
  keep(nowhere.rest("GET", "/user", nullptr, nullptr));
  // Guards the search below, which would pass without checking anything if no text had been
  // collected.
  EXPECT_GE(texts.size(), 5u);

  for (const auto& t : texts) EXPECT_EQ(t.find(kSecretToken), std::string::npos) << t;
  auto seen = server_.seen();
  // Two for /flaky, one for /missing, one for /off and one for /elsewhere.
  ASSERT_EQ(seen.size(), 5u);
  for (const auto& s : seen) {
    EXPECT_EQ(s.path.find(kSecretToken), std::string::npos);
    EXPECT_EQ(s.rest.find(kSecretToken), std::string::npos) << s.rest;
    if (s.path == "/elsewhere") EXPECT_FALSE(s.authorization.has_value());
    else EXPECT_EQ(s.authorization, std::string("Bearer ") + kSecretToken) << s.path;
  }
}

TEST_F(CurlTransportTest, SlowAnswersHitTheirLimits) {
  // Matches /slow and /api/v5/slow: the bare transport below is given the full address, while the
  // client adds the API prefix.
  server_.svr().Get(R"(/(api/v5/)?slow)", [](const httplib::Request&, httplib::Response& res) {
    // Longer than both limits under test, 500 ms and 400 ms, so an answer can never win the race.
    std::this_thread::sleep_for(2500ms);
    res.set_content("late", "text/plain");
  });
  CurlSettings quick;
  quick.responseHeaderTimeout = 500ms;
  CurlTransport transport(quick);
  HttpRequest req;
  req.url = "https://" + host() + "/slow";
  auto t0 = std::chrono::steady_clock::now();
  auto res = transport.send(req);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "timeout awaiting response headers");
  // Returning before the server's 2.5 s pause is over shows that the limit ended the wait, not the
  // answer.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms);

  // The overall limit: not retried, reported as the expired deadline.
  Client client(newHttpClient(400ms), host(), kSecretToken);
  t0 = std::chrono::steady_clock::now();
  auto text = client.getText("/slow");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message(), "request failed: context deadline exceeded");
  // Leaves slack above the 400 ms limit for a loaded machine, yet stays below the time the answer
  // would take.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
}

TEST_F(CurlTransportTest, AnswersHeldInMemoryStopAtTheLimit) {
  constexpr size_t kLimit = 64 << 10;
  // Never calls sink.done(), so the body ends only when the client closes the connection. Four
  // pieces of 16 KiB reach the limit of 65536 bytes exactly and the fifth passes it.
  auto endless = [](const httplib::Request&, httplib::Response& res) {
    static const std::string chunk(16 << 10, 'e');
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());
    });
  };
  // The limit is inclusive: 65536 bytes are accepted, and the one extra byte of /announced is
  // refused.
  server_.svr().Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kLimit, 'x'), "text/plain");
  });
  server_.svr().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kLimit + 1, 'x'), "text/plain");
  });
  server_.svr().Get("/endless", endless);
  server_.svr().Get("/failing", [&](const httplib::Request& req, httplib::Response& res) {
    endless(req, res);
    // An error status keeps the body away from the sink, so it is held in memory and the limit
    // applies even though a sink was given.
    res.status = 500;
  });
  server_.svr().Get("/streamed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4 * kLimit, 's'), "text/plain");
  });
  CurlSettings small;
  small.maxBodySize = kLimit;
  CurlTransport transport(small);
  auto get = [&](const std::string& path, std::optional<ResponseSink> sink = std::nullopt) {
    HttpRequest req;
    req.url = "https://" + host() + path;
    req.sink = std::move(sink);
    return transport.send(req);
  };

  auto exact = get("/exact");
  ASSERT_TRUE(exact.ok()) << exact.error().message();
  EXPECT_EQ(exact->body.size(), kLimit);
  // Announced above the limit, or passing it on the way, with or without a
  // sink waiting for a success.
  size_t sunk = 0;
  ResponseSink counting{{}, [&](std::string_view c) {
                          sunk += c.size();
                          return okStatus();
                        }};
  for (auto [path, sink] : {std::pair{"/announced", false}, {"/endless", false}, {"/failing", true}}) {
    auto res = get(path, sink ? std::optional(counting) : std::nullopt);
    ASSERT_FALSE(res.ok()) << path;
    EXPECT_EQ(res.error().message(), "failed to read response: response too large") << path;
  }
  // Still zero after /failing, so not a single piece of the error body was passed to the sink.
  EXPECT_EQ(sunk, 0u);
  // A sink takes any size.
  auto streamed = get("/streamed", counting);
  ASSERT_TRUE(streamed.ok()) << streamed.error().message();
  EXPECT_EQ(sunk, 4 * kLimit);
  // What went to the sink is not also kept in the response.
  EXPECT_EQ(streamed->body, "");
}

TEST_F(CurlTransportTest, TellsWhetherAFailedRequestMayHaveArrived) {
  server_.svr().Get("/api/v5/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  // Reads the request, then closes the connection without a byte of answer.
  server_.svr().Post("/api/v5/hangup", [](const httplib::Request& req, httplib::Response&) {
    ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
  });
  // One transport for the whole test, so its connections can be reused from one request to the
  // next.
  CurlTransport transport;
  auto send = [&](const std::string& method, const std::string& url) {
    HttpRequest req;
    req.method = method;
    req.url = url;
    return transport.send(req);
  };
  // Leaves an idle connection behind for the POST to reuse; on a fresh connection the repeat
  // described below would not come up.
  ASSERT_TRUE(send("GET", "https://" + host() + "/api/v5/ok").ok());
  // libcurl would send a request again by itself when a reused connection
  // ends without an answer; a POST must reach the service once. (A POST
  // without a body: one with a body waits for "100 Continue" first, and that
  // interim answer alone keeps libcurl from sending it again.)
  auto lost = send("POST", "https://" + host() + "/api/v5/hangup");
  ASSERT_FALSE(lost.ok());
  // The server had read the request before hanging up, so the error must not claim that it was
  // never sent; a caller could otherwise repeat a write that took effect.
  EXPECT_FALSE(requestNotSent(lost.error())) << lost.error().message();
  size_t posts = 0;
  for (const auto& seen : server_.seen()) posts += seen.method == "POST";
  EXPECT_EQ(posts, 1u);

  // Nothing listens: the request never left.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-initialised, so the port is 0 and bind picks a free one, which getsockname then reports.
  // The socket never listens and is closed before the request, so connecting to that port is
  // refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  auto refused = send("POST", "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/api/v5/x");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(requestNotSent(refused.error())) << refused.error().message();
}

TEST_F(CurlTransportTest, StalledTlsHandshakeIsAbandoned) {
  // A listener that never accepts: TCP connects through the backlog, TLS never starts.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  CurlSettings quick;
  quick.tlsHandshakeTimeout = 500ms;
  CurlTransport transport(quick);
  HttpRequest req;
  req.url = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  auto t0 = std::chrono::steady_clock::now();
  // The listener stays open until send returns. Closing it earlier would reset the connection and
  // produce a different error from the timeout.
  auto res = transport.send(req);
  ::close(fd);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "TLS handshake timeout");
  // Without a finished handshake no HTTP could have left, so repeating the request is harmless
  // even for a write.
  EXPECT_TRUE(requestNotSent(res.error()));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

}  // namespace
}  // namespace qv::api
