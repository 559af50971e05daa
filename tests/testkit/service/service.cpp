/*
 * Runs an HTTPS server on a loopback port, with a CONNECT proxy that leads the known host names to
 * it, and answers API, git, upload and archive requests from one in-memory store. A request is
 * first sorted by its path: control and git requests are served apart, while the others are
 * logged, matched with a scripted fault, and then answered by the router. Uploads take their own
 * way in, because their body is streamed to disk. `storeMu_` guards the store, `logMu_` guards the
 * log, the faults and the hostile text; neither is recursive, so a method that locks must not be
 * called with the same lock held.
 */
#include "testkit/service/service.h"

#include <httplib.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "api/http.h"
#include "testkit/lib/connect_proxy.h"
#include "testkit/lib/test_ca.h"
#include "testkit/service/git_http.h"
#include "testkit/service/pulls.h"
#include "testkit/service/router.h"
#include "testkit/testkit.h"

namespace qv::testsvc {

// Members are destroyed in reverse order, so the temporary directory, declared first, outlives the
// server and the proxy.
struct TestService::Impl {
  // Set when the caller names no directory; otherwise it stays null and the directory belongs to
  // the caller.
  std::unique_ptr<testkit::TempDir> ownDir;
  std::string dir;
  testkit::TestCertificates certs;
  std::unique_ptr<httplib::SSLServer> server;
  std::unique_ptr<testkit::ConnectProxy> proxy;
  Router router;
  int port = 0;
  std::thread thread;
};

namespace {

constexpr std::string_view kApiPrefix = "/api/v5";
constexpr std::string_view kControlPrefix = "/_control/";

// The path stays percent-encoded, so "%2F" is still told apart from a real slash. Without a '?'
// `find` gives npos and the whole target is taken.
std::string rawPath(const httplib::Request& req) {
  return req.target.substr(0, req.target.find('?'));
}

std::string rawQuery(const httplib::Request& req) {
  size_t qm = req.target.find('?');
  return qm == std::string::npos ? std::string() : req.target.substr(qm + 1);
}

// The token of "Authorization: Bearer <token>", or empty.
std::string bearerToken(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  // "Bearer " is 7 characters long, so a value of that length or less carries no token. The scheme
  // is compared without regard to case.
  if (value.size() <= 7 || strncasecmp(value.c_str(), "Bearer ", 7) != 0) return {};
  return value.substr(7);
}

void replyJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(jsonCompact(body, false), "application/json");
}

// Walks the whole value and lengthens the strings in it. Numbers, booleans, nulls and object keys
// stay as they are, and whatever lies under a key ending in "_at" is left alone, so that
// timestamps still parse.
void appendToText(Json& j, const std::string& text) {
  if (j.is_string()) {
    j = j.get_ref<const std::string&>() + text;
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!it.key().ends_with("_at")) appendToText(it.value(), text);
  } else if (j.is_array()) {
    for (auto& e : j) appendToText(e, text);
  }
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty: an empty text is found at each position and the loop
  // would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Closes the connection under the request at once: the client sees it end
// without a single byte of an answer.
void hangUp(const httplib::Request& req) {
  // Shuts down the socket below TLS, so no TLS closing message is sent either. The descriptor
  // itself is not closed here, as the server still owns it.
  if (req.ssl) ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
}

// The generated body of `f`: "[" and then item-and-comma over and over. Sent
// from one repeating block, so its size costs no memory.
void replyGenerated(httplib::Response& res, const Fault& f) {
  // The number is the same in each item, which gives the body a fixed period: any offset can then
  // be served from one block.
  std::string unit = replaceAll(f.item.empty() ? Fault::kGeneratedItem : f.item, "{n}", "1") + ",";
  // Shared ownership, because the providers below run after this function has returned. The block
  // grows by whole units until it holds at least 64 KiB.
  auto block = std::make_shared<std::string>();
  while (block->size() < (64u << 10)) *block += unit;
  const size_t period = unit.size();
  // Writes what lies at `offset` of the body, at most `max` bytes.
  auto writeAt = [block, period](size_t offset, size_t max, httplib::DataSink& sink) {
    // The opening bracket goes out alone and shifts the rest by one byte. With a unit of 10 bytes,
    // offset 25 maps to (25 - 1) % 10 = 4, so writing resumes at the fifth byte of a unit. One
    // call writes up to the end of the block at most, and the server asks again for the remainder.
    if (offset == 0) return sink.write("[", 1);
    size_t from = (offset - 1) % period;
    return sink.write(block->data() + from, std::min(max, block->size() - from));
  };
  res.status = f.status > 0 ? f.status : 200;
  // A plain fault announces `size` as the content length. The body stops at that byte wherever it
  // falls in an item, and no closing bracket follows.
  if (!f.chunked && !f.endless) {
    res.set_content_provider(f.size, "application/json", writeAt);
    return;
  }
  // The endless case is a size that no transfer reaches, so `done` below is never called in
  // practice.
  const uint64_t size = f.endless ? UINT64_MAX : f.size;
  res.set_chunked_content_provider("application/json", [writeAt, size](size_t offset, httplib::DataSink& sink) {
    if (offset >= size) {
      sink.done();
      return true;
    }
    // A chunked provider is given no length to fill, so each call is held to 64 KiB or to what is
    // left.
    return writeAt(offset, static_cast<size_t>(std::min<uint64_t>(size - offset, 64u << 10)), sink);
  });
}

// A full page of the listing that never ends.
void replyEndlessPage(const httplib::Request& req, httplib::Response& res, const Fault& f) {
  Params q = parseParams(rawQuery(req));
  auto number = [&](const char* key, int64_t fallback) {
    auto it = q.find(key);
    return it == q.end() || it->second.empty() ? fallback : std::stoll(it->second.front());
  };
  const int64_t perPage = number("per_page", 20);
  // With "same" each page starts again at item 1. Otherwise numbering runs on: page 3 with 20 per
  // page covers items 41 to 60. No total headers are set, so a client cannot learn from them where
  // to stop.
  const int64_t first = f.pages == "same" ? 1 : (number("page", 1) - 1) * perPage + 1;
  const std::string item = f.item.empty() ? Fault::kGeneratedItem : f.item;
  std::string body = "[";
  for (int64_t n = first; n < first + perPage; ++n) {
    if (n > first) body += ',';
    body += replaceAll(item, "{n}", std::to_string(n));
  }
  res.status = f.status > 0 ? f.status : 200;
  res.set_content(body + "]", "application/json");
}

// Sends the answer already made through `f`'s cut, pace and size: a body held in
// memory is turned into a provider first.
void alterBody(httplib::Response& res, const Fault& f) {
  // An answer may already stream from a provider; one held in memory is moved to shared storage,
  // since the provider is called after the handler has returned. The length has to be set with it,
  // as the server announces it to the client.
  if (!res.content_provider_) {
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    res.content_length_ = body->size();
    res.content_provider_ = [body](size_t offset, size_t length, httplib::DataSink& sink) {
      return sink.write(body->data() + offset, std::min(length, body->size() - offset));
    };
  }
  // The old provider is copied before the member is overwritten; the new one calls this copy, not
  // itself.
  auto inner = res.content_provider_;
  const uint64_t cutAt = f.cutAt;
  const int slowMs = f.slowMs;
  // Taken before any resizing, because it marks where the real body ends and the padding starts.
  const uint64_t innerSize = res.content_length_;
  if (f.resizeTo) {
    // Zero bytes need no provider at all, so the answer becomes a plain empty one; a cut or pace
    // in the same fault then has no effect.
    if (*f.resizeTo == 0) {
      res.content_provider_ = nullptr;
      res.content_length_ = 0;
      res.body.clear();
      return;
    }
    // Changes the announced length. A body of 100 bytes resized to 150 is followed by 50 bytes of
    // 'x'; resized to 60, the server stops asking after byte 60.
    res.content_length_ = static_cast<size_t>(*f.resizeTo);
  }
  const bool pad = f.resizeTo.has_value();
  res.content_provider_ = [inner, cutAt, slowMs, innerSize, pad](size_t offset, size_t length, httplib::DataSink& sink) {
    // The pause is made once per call, and a call passes on at most 64 KiB, so a body of 256 KiB
    // is held up at least four times.
    if (slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    if (cutAt > 0) {
      if (offset >= cutAt) return false;  // the connection closes mid-body
      // Shortens the last piece so that exactly `cutAt` bytes go out before the next call ends the
      // connection. With a cut at 100, a call at offset 0 sends up to 100 bytes and the one at
      // offset 100 returns false.
      length = static_cast<size_t>(std::min<uint64_t>(length, cutAt - offset));
    }
    length = std::min<size_t>(length, 64u << 10);
    if (!pad) return inner(offset, length, sink);
    if (offset >= innerSize) {
      const std::string padding(length, 'x');
      return sink.write(padding.data(), padding.size());
    }
    // Stops at the end of the real body, so that one call never mixes body and padding.
    return inner(offset, static_cast<size_t>(std::min<uint64_t>(length, innerSize - offset)), sink);
  };
}

// Writes `size` bytes of a repeating pattern (or `content`) to `path`.
Status writeAssetFile(const std::string& path, const std::string& content, uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error::make("cannot create " + path);
  std::string block = content;
  // Content, when given, decides the length and `size` is ignored. With neither, the loop does not
  // run and an empty file remains.
  uint64_t left = content.empty() ? size : content.size();
  if (block.empty()) {
    // The pattern starts anew with each block of 1 MiB: 1048576 % 26 is 22, so a block ends in 'v'
    // and the next begins with 'a'.
    block.resize(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  }
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    // A short write counts as a failure too. The file written so far stays on disk.
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
      ::close(fd);
      return Error::make("cannot write " + path);
    }
    left -= n;
  }
  ::close(fd);
  return okStatus();
}

}  // namespace

std::string LoggedRequest::header(std::string_view name) const {
  // The first header of that name wins. An absent header and an empty one both give an empty
  // string.
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.c_str(), name.data(), name.size()) == 0) return v;
  return {};
}

Json LoggedRequest::toJson() const {
  Json h = Json::array();
  // Written as pairs rather than as an object, so repeated headers are all kept, in their order.
  for (const auto& [k, v] : headers) h.push_back(Json::array({k, v}));
  return Json{{"method", method}, {"path", path}, {"query", query}, {"headers", h}, {"body", body}};
}

// Absent keys take the value that leaves that part of the fault switched off. A value of the wrong
// type throws, which the control endpoint turns into a 400.
Fault Fault::fromJson(const Json& j) {
  Fault f;
  f.status = j.value("status", 0);
  f.retryAfter = j.value("retry_after", std::string());
  f.delayMs = j.value("delay_ms", 0);
  f.drop = j.value("drop", false);
  f.hangUp = j.value("hang_up", false);
  f.body = j.value("body", std::string());
  f.size = j.value("size", uint64_t{0});
  f.chunked = j.value("chunked", false);
  f.endless = j.value("endless", false);
  f.pages = j.value("pages", std::string());
  f.item = j.value("item", std::string());
  f.sticky = j.value("sticky", false);
  f.cutAt = j.value("cut_at", uint64_t{0});
  // Optional rather than zero by default, because resizing to 0 is a request of its own: an empty
  // body.
  if (j.contains("resize_to")) f.resizeTo = j["resize_to"].get<uint64_t>();
  f.slowMs = j.value("slow_ms", 0);
  f.afterEffect = j.value("after_effect", false);
  return f;
}

TestService::TestService(std::string dir) : impl_(std::make_unique<Impl>()) {
  if (dir.empty()) {
    impl_->ownDir = std::make_unique<testkit::TempDir>();
    dir = impl_->ownDir->path();
  }
  impl_->dir = dir;
  store_.gitRoot = dir + "/git";
  store_.assetRoot = dir + "/assets";
  ::mkdir(store_.assetRoot.c_str(), 0755);
  // The certificate covers the public names reached through the proxy as well as the loopback
  // names, which direct connections such as the control address use.
  std::vector<std::string> names(std::begin(kHostNames), std::end(kHostNames));
  names.push_back("127.0.0.1");
  names.push_back("localhost");
  impl_->certs = testkit::makeTestCertificates(dir, names);

  // The routes are in place before the server thread starts. From then on the router is only read,
  // so it needs no lock.
  addUserRoutes(impl_->router);
  addRepoRoutes(impl_->router);
  addIssueRoutes(impl_->router);
  addLabelRoutes(impl_->router);
  addMilestoneRoutes(impl_->router);
  addPullRoutes(impl_->router);
  addCommitRoutes(impl_->router);
  addReleaseRoutes(impl_->router);

  auto& svr = impl_->server;
  svr = std::make_unique<httplib::SSLServer>(impl_->certs.certFile.c_str(), impl_->certs.keyFile.c_str());
  if (!svr->is_valid()) throw std::runtime_error("test service: TLS set-up failed");
  svr->set_keep_alive_max_count(1000);
  // An answer goes out in several writes; without this each waits for the
  // client's delayed acknowledgement (about 40 ms a request).
  svr->set_tcp_nodelay(true);
  auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // Catch-all routes: they run after the body has been read, and the real
  // routing works on the raw target so that encoded slashes stay in their segment.
  // Uploads are read as they arrive, before the catch-all would read them whole.
  svr->Put("/_uploads/.*", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& content) { receiveUpload(req, res, content); });
  svr->Get(".*", h);
  svr->Post(".*", h);
  svr->Put(".*", h);
  svr->Patch(".*", h);
  svr->Delete(".*", h);
  svr->Options(".*", h);
  // Binding comes before the thread, so the port is known to this thread and a failure to bind can
  // be thrown from here.
  impl_->port = svr->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("test service: cannot listen");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // Waits up to 5000 rounds of 1 ms, about five seconds, for the thread to enter its accept loop.
  for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!impl_->server->is_running()) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the program, so the thread is stopped and joined here first.
    impl_->server->stop();
    impl_->thread.join();
    throw std::runtime_error("test service: server did not start");
  }

  // Comes last because its routes need the bound port. A client that asks the proxy for port 443
  // of a known host is led to the local server.
  impl_->proxy = std::make_unique<testkit::ConnectProxy>();
  for (const char* host : kHostNames) impl_->proxy->route(std::string(host) + ":443", impl_->port);
}

TestService::~TestService() {
  // The proxy goes first, as it leads to the server. Stopping the server lets `listen_after_bind`
  // return, and only then can the join finish; the thread uses `impl_` and must be gone before
  // that is freed.
  impl_->proxy.reset();
  impl_->server->stop();
  impl_->thread.join();
}

int TestService::port() const { return impl_->port; }
std::string TestService::proxyUrl() const { return impl_->proxy->url(); }
std::vector<std::string> TestService::proxyConnects() const { return impl_->proxy->connects(); }
const std::string& TestService::caFile() const { return impl_->certs.caFile; }
std::string TestService::controlUrl() const { return "https://127.0.0.1:" + std::to_string(impl_->port) + "/_control"; }

void TestService::addUser(const std::string& login, const std::string& token, const std::string& name) {
  std::lock_guard<std::mutex> lock(storeMu_);
  store_.addUser(login, name);
  // Without a token the user exists in the store but this call gives no way to sign in as them.
  if (!token.empty()) store_.tokens[token] = login;
}

void TestService::addRepo(const std::string& owner, const std::string& name) {
  std::lock_guard<std::mutex> lock(storeMu_);
  store_.addRepo(owner, name);
}

// Loads the sections in the order of their dependencies: issues name labels and milestones,
// comments name issues, pull requests name branches. The lock is held throughout. An error ends
// the load at once and what was added before it stays in the store.
Status TestService::seed(const Json& data) {
  if (!data.is_object()) return Error::make("seed: expected a JSON object");
  std::lock_guard<std::mutex> lock(storeMu_);
  Store& s = store_;
  // Splits at the first slash: "a/b" gives owner "a" and name "b". A text without a slash is
  // reported as an unknown repository.
  auto repoOf = [&](const Json& j) -> Result<RepoState*> {
    std::string full = j.value("repo", std::string());
    size_t slash = full.find('/');
    RepoState* r = slash == std::string::npos ? nullptr : s.repo(full.substr(0, slash), full.substr(slash + 1));
    if (!r) return Error::make("seed: unknown repository \"" + full + "\"");
    return r;
  };
  // `at`, `get` and the implicit conversions throw on a missing key or a wrong type; the catch at
  // the end turns that into an ordinary error for the caller.
  try {
    for (const auto& u : data.value("users", Json::array())) {
      std::string login = u.at("login");
      s.addUser(login, u.value("name", std::string()), u.value("email", std::string()));
      if (std::string token = u.value("token", std::string()); !token.empty()) s.tokens[token] = login;
    }
    for (const auto& r : data.value("repos", Json::array())) {
      std::string forkOf = r.value("fork_of", std::string());
      // Naming a source to fork is enough to take the git path, even when "git" is not set.
      if (!r.value("git", false) && forkOf.empty()) {
        s.addRepo(r.at("owner"), r.at("name"), r.value("description", std::string()), r.value("private", false));
        continue;
      }
      auto made = s.addGitRepo(r.at("owner"), r.at("name"), r.value("default_branch", std::string("main")), forkOf);
      if (!made) return Error::wrap("seed", made.error());
      // Overwritten just when the seed names one, so that a description the store has already
      // given the repository is kept.
      if (r.contains("description")) (*made)->repo.description = r["description"];
      (*made)->repo.isPrivate = r.value("private", false);
    }
    for (const auto& l : data.value("labels", Json::array())) {
      auto r = repoOf(l);
      if (!r) return r.error();
      s.addLabel(**r, l.at("name"), l.value("color", std::string("ededed")), l.value("description", std::string()));
    }
    for (const auto& m : data.value("milestones", Json::array())) {
      auto r = repoOf(m);
      if (!r) return r.error();
      api::Milestone& ms = s.addMilestone(**r, m.at("title"));
      ms.description = m.value("description", std::string());
      ms.state = m.value("state", std::string("open"));
      ms.dueOn = m.value("due_on", std::string());
    }
    for (const auto& i : data.value("issues", Json::array())) {
      auto r = repoOf(i);
      if (!r) return r.error();
      RepoState& repo = **r;
      std::string author = i.value("user", repo.repo.owner ? repo.repo.owner->login : std::string("ghost"));
      api::Issue& issue = s.addIssue(repo, i.at("title"), author);
      issue.body = i.value("body", std::string());
      // The issue is created open first, so any other state takes it out of the open count again.
      // A closing time is set for "closed" alone.
      if (std::string state = i.value("state", std::string("open")); state != "open") {
        issue.state = state;
        repo.repo.openIssuesCount--;
        if (state == "closed") issue.closedAt = nowTime();
      }
      std::vector<api::Label> labels = s.labelsNamed(repo, i.value("labels", std::vector<std::string>()));
      std::vector<api::User> assignees;
      for (const auto& login : i.value("assignees", Json::array())) assignees.push_back(s.addUser(login));
      // addIssue may have moved the issue list; look the issue up again.
      api::Issue* stored = repo.issue(std::to_string(repo.nextIssue - 1));
      stored->labels = labels;
      stored->assignees = assignees;
      // An absent or zero milestone means none. An unknown number is an error, although the issue
      // itself has been added by then.
      if (int64_t n = i.value("milestone", int64_t{0}); n > 0) {
        api::Milestone* m = repo.milestone(n);
        if (!m) return Error::make("seed: unknown milestone " + std::to_string(n));
        stored->milestone = *m;
      }
    }
    for (const auto& c : data.value("comments", Json::array())) {
      auto r = repoOf(c);
      if (!r) return r.error();
      // The issue may be given as a number or as text; 3 and "3" name the same one.
      std::string number = c.at("issue").is_string() ? c.at("issue").get<std::string>()
                                                      : std::to_string(c.at("issue").get<int64_t>());
      api::Issue* issue = (*r)->issue(number);
      if (!issue) return Error::make("seed: unknown issue " + number);
      s.addComment(**r, *issue, c.at("body"), c.value("user", std::string("ghost")));
    }
    for (const auto& b : data.value("branches", Json::array())) {
      auto r = repoOf(b);
      if (!r) return r.error();
      std::vector<NewCommit> commits;
      for (const auto& c : b.value("commits", Json::array())) {
        NewCommit nc;
        nc.message = c.at("message");
        if (std::string login = c.value("author", std::string()); !login.empty()) nc.author = signatureOf(s.addUser(login));
        const Json files = c.value("files", Json::object());
        // A null content becomes an absent value, which keeps it distinct from an empty file.
        for (const auto& [path, content] : files.items())
          nc.files.push_back({path, content.is_null() ? std::nullopt : std::optional<std::string>(content.get<std::string>())});
        commits.push_back(std::move(nc));
      }
      // Calls `commitOnto` and not `addCommits`, which would lock `storeMu_` a second time and
      // never return.
      if (auto tip = commitOnto(**r, b.at("name"), commits, b.value("from", std::string())); !tip) return tip.error();
    }
    for (const auto& pj : data.value("pulls", Json::array())) {
      auto r = repoOf(pj);
      if (!r) return r.error();
      RepoState& repo = **r;
      // The values are given by position, so their order has to follow the fields of PullDraft.
      PullDraft d{pj.at("title"), pj.value("body", std::string()), pj.at("head"),
                  pj.value("base", repo.repo.defaultBranch), pj.value("fork", std::string()),
                  pj.value("user", repo.repo.owner ? repo.repo.owner->login : std::string("ghost")),
                  pj.value("draft", false)};
      Refusal why;
      // A null result carries its reason in `why`, which is added to the seed's message together
      // with the title.
      StoredPull* p = openPull(s, repo, d, why);
      if (!p) return Error::make("seed: pull request \"" + d.title + "\": " + why.message);
      p->zeroStats = pj.value("zero_stats", false);
      p->bodyIn = pj.value("body_in", std::string("body"));
      p->pr.labels = s.labelsNamed(repo, pj.value("labels", std::vector<std::string>()));
      for (const auto& login : pj.value("assignees", std::vector<std::string>())) p->pr.assignees.push_back(s.addUser(login));
      for (const auto& login : pj.value("reviewers", std::vector<std::string>())) p->pr.reviewers.push_back(s.addUser(login));
      if (int64_t n = pj.value("milestone", int64_t{0}); n > 0) {
        api::Milestone* m = repo.milestone(n);
        if (!m) return Error::make("seed: unknown milestone " + std::to_string(n));
        p->pr.milestone = *m;
      }
      // The pull request is opened the usual way first and marked closed afterwards, so its head
      // and base still have to be acceptable.
      if (pj.value("state", std::string("open")) == "closed") {
        p->pr.state = "closed";
        p->pr.closedAt = nowTime().toJson().get<std::string>();
      }
    }
    // Runs under the lock and the try block of this function, which `seedReleases` relies on for
    // both.
    if (Status st = seedReleases(data.value("releases", Json::array())); !st) return st;
    for (const auto& cj : data.value("pull_comments", Json::array())) {
      auto r = repoOf(cj);
      if (!r) return r.error();
      StoredPull* p = (*r)->pull(cj.at("pull").get<int64_t>());
      if (!p) return Error::make("seed: unknown pull request " + cj.at("pull").dump());
      addPrComment(s, **r, *p, cj.at("body"), s.addUser(cj.value("user", std::string("ghost"))),
                   cj.value("path", std::string()), cj.value("position", int64_t{1}));
    }
  } catch (const std::exception& e) {
    return Error::make(std::string("seed: ") + e.what());
  }
  return okStatus();
}

std::string TestService::gitRoot() const { return store_.gitRoot; }

std::string TestService::gitDir(const std::string& fullName) const {
  // Takes the lock itself, so code that already holds `storeMu_` has to read the record directly.
  std::lock_guard<std::mutex> lock(storeMu_);
  auto it = store_.repos.find(fullName);
  return it == store_.repos.end() ? std::string() : it->second.gitDir;
}

// Both callers hold `storeMu_`. An existing branch is continued from its tip and `from` is
// ignored; a new one starts at `from`, or at the default branch when that is empty. Without
// commits the call returns the tip of an existing branch and fails for a missing one.
Result<std::string> TestService::commitOnto(RepoState& repo, const std::string& branch,
                                            const std::vector<NewCommit>& commits, const std::string& from) {
  if (repo.gitDir.empty()) return Error::make(repo.repo.fullName + " has no git repository");
  GitRepo git(repo.gitDir);
  auto tip = git.sha("refs/heads/" + branch);
  if (!tip && !commits.empty()) tip = git.sha("refs/heads/" + (from.empty() ? repo.repo.defaultBranch : from));
  if (!tip) return tip.error();
  std::string sha = *tip;
  for (const auto& c : commits) {
    // Each commit takes the previous one as its parent, so the list becomes a straight line. If
    // one fails, those made before it remain.
    auto made = git.commit(branch, sha, c);
    if (!made) return made.error();
    sha = *made;
  }
  return sha;
}

Result<std::string> TestService::addCommits(const std::string& fullName, const std::string& branch,
                                            const std::vector<NewCommit>& commits, const std::string& from) {
  std::lock_guard<std::mutex> lock(storeMu_);
  RepoState* repo = store_.repo(fullName);
  if (!repo) return Error::make("unknown repository " + fullName);
  return commitOnto(*repo, branch, commits, from);
}

std::string TestService::branchSha(const std::string& fullName, const std::string& branch) const {
  // `gitDir` has released the lock when it returns, so git runs here without blocking requests.
  std::string dir = gitDir(fullName);
  if (dir.empty()) return {};
  auto sha = GitRepo(dir).sha("refs/heads/" + branch);
  return sha ? *sha : std::string();
}

std::vector<LoggedRequest> TestService::requests() const {
  std::lock_guard<std::mutex> lock(logMu_);
  // Returns a copy made under the lock, so the caller can go through it while the server keeps
  // logging.
  return log_;
}

std::vector<LoggedRequest> TestService::requests(const std::string& method, const std::string& path) const {
  std::vector<LoggedRequest> out;
  for (auto& r : requests())
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

void TestService::clearRequests() {
  std::lock_guard<std::mutex> lock(logMu_);
  log_.clear();
}

void TestService::scriptFaults(const std::string& method, const std::string& path, std::vector<Fault> faults) {
  std::lock_guard<std::mutex> lock(logMu_);
  auto& q = faults_[{method, path}];
  // Replaces what was scripted for this method and path before; an empty list switches the faults
  // off. An empty method stands for any.
  q.assign(faults.begin(), faults.end());
}

void TestService::clearFaults() {
  std::lock_guard<std::mutex> lock(logMu_);
  faults_.clear();
}

std::optional<Fault> TestService::nextFault(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(logMu_);
  // Faults scripted for the exact method come first, then those for any method. One is used up per
  // request unless it is sticky: two plain faults spoil two requests and the third is answered
  // normally, while a sticky one stays in front and hides those behind it.
  for (const std::string& m : {method, std::string()}) {
    auto it = faults_.find({m, path});
    if (it == faults_.end() || it->second.empty()) continue;
    Fault f = it->second.front();
    if (!f.sticky) it->second.pop_front();
    return f;
  }
  return std::nullopt;
}

void TestService::setHostileText(std::string text) {
  std::lock_guard<std::mutex> lock(logMu_);
  hostileText_ = std::move(text);
}

void TestService::handle(const httplib::Request& req, httplib::Response& res) {
  const std::string path = rawPath(req);
  // Control requests leave before `answer`, so they are neither logged nor subject to faults or
  // hostile text.
  if (path.starts_with(kControlPrefix)) return handleControl(path, req, res);
  if (isGitTransfer(path)) {
    // Under the store's lock: a push must not move a branch under a request.
    std::lock_guard<std::mutex> lock(storeMu_);
    return serveGitTransfer(req, res, path, rawQuery(req), store_);
  }
  answer(req, res);
  std::string hostile;
  {
    std::lock_guard<std::mutex> lock(logMu_);
    hostile = hostileText_;
  }
  // Reaches JSON held in `res.body`. Answers sent through a provider, including those cut, slowed
  // or resized, have an empty `res.body` and go out unchanged.
  if (hostile.empty() || res.body.empty() || !res.get_header_value("Content-Type").starts_with("application/json"))
    return;
  auto body = api::parseJson(res.body);
  if (!body) return;
  appendToText(*body, hostile);
  res.set_content(jsonCompact(*body, false), "application/json");
}

void TestService::answer(const httplib::Request& req, httplib::Response& res) {
  const std::string path = rawPath(req);

  // Logged before any fault is applied, so requests that are dropped or hung up on show up in the
  // log as well.
  LoggedRequest entry{req.method, path, rawQuery(req), {}, req.body};
  for (const auto& [k, v] : req.headers) entry.headers.emplace_back(k, v);
  {
    std::lock_guard<std::mutex> lock(logMu_);
    log_.push_back(std::move(entry));
  }

  std::optional<Fault> fault = nextFault(req.method, path);
  // These faults reshape the real answer instead of replacing it, so the request is carried out
  // first. They take precedence: a status or drop in the same fault is not looked at, while the
  // delay still applies.
  if (fault && (fault->cutAt > 0 || fault->slowMs > 0 || fault->resizeTo)) {
    Fault change = *fault;
    fault.reset();
    if (change.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(change.delayMs));
    answerNormally(req, res, path);
    alterBody(res, change);
    return;
  }
  if (fault) {
    if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    // The request is carried out and its answer thrown away, so the client sees a failure although
    // the store has changed, as when an answer is lost on its way back.
    if (fault->afterEffect) {
      answerNormally(req, res, path);
      res = httplib::Response();
    }
    // The first kind that is set wins, in this order: hang-up, generated body, endless pages,
    // drop, status. A fault with nothing but a delay passes through them all and is answered
    // normally below.
    if (fault->hangUp) return hangUp(req);
    if (fault->size > 0 || fault->endless) return replyGenerated(res, *fault);
    if (!fault->pages.empty()) return replyEndlessPage(req, res, *fault);
    if (fault->drop) {
      // Headers promise a body that never comes; the connection then closes.
      res.set_content_provider(
          64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (fault->status > 0) {
      res.status = fault->status;
      if (!fault->retryAfter.empty()) res.set_header("Retry-After", fault->retryAfter);
      if (!fault->body.empty()) res.set_content(fault->body, "application/json");
      else replyJson(res, fault->status, Json{{"message", std::string(api::statusText(fault->status))}});
      return;
    }
  }

  answerNormally(req, res, path);
}

void TestService::answerNormally(const httplib::Request& req, httplib::Response& res, const std::string& path) {
  // Archives need no token. This comes before the lock because `serveArchive` takes `storeMu_`
  // itself.
  if (req.method == "GET" && serveArchive(path, res)) return;
  // The prefix must end at a segment: "/api/v5/user" passes, "/api/v5x" does not.
  if (!path.starts_with(kApiPrefix) || (path.size() > kApiPrefix.size() && path[kApiPrefix.size()] != '/'))
    return replyError(res, 404, "Not Found");
  std::string token = bearerToken(req);
  // Held until the handler has returned, so API requests run one at a time and handlers use the
  // store without locking.
  std::lock_guard<std::mutex> lock(storeMu_);
  if (token.empty()) return replyError(res, 401, "access token required");
  auto who = store_.tokens.find(token);
  api::User* me = who == store_.tokens.end() ? nullptr : store_.user(who->second);
  if (!me) return replyError(res, 401, "invalid access token");
  const api::User self = *me;  // handlers may add users and move the list
  // Routes are written without the prefix, so "/api/v5/user/repos" arrives there as "/user/repos".
  impl_->router.dispatch(path.substr(kApiPrefix.size()), req, res, store_, self);
}

void TestService::handleControl(const std::string& path, const httplib::Request& req, httplib::Response& res) {
  const std::string what = path.substr(kControlPrefix.size());
  Json body;
  // Any body has to parse, even for a command that does not use one; without a body the value
  // stays null.
  if (!req.body.empty()) {
    auto parsed = api::parseJson(req.body);
    if (!parsed) return replyError(res, 400, "control requests take JSON");
    body = std::move(*parsed);
  }
  if (what == "health" && req.method == "GET") return replyJson(res, 200, Json{{"ok", true}});
  if (what == "requests" && req.method == "GET") {
    Json out = Json::array();
    for (const auto& r : requests()) out.push_back(r.toJson());
    return replyJson(res, 200, out);
  }
  if (what == "requests" && req.method == "DELETE") {
    clearRequests();
    return replyJson(res, 200, Json{{"ok", true}});
  }
  if (what == "git_root" && req.method == "GET") return replyJson(res, 200, Json{{"git_root", gitRoot()}});
  if (what == "connects" && req.method == "GET") return replyJson(res, 200, Json(proxyConnects()));
  if (what == "faults" && req.method == "POST") {
    if (!body.is_object() || !body.contains("path") || !body["path"].is_string() ||
        !body.value("faults", Json()).is_array())
      return replyError(res, 400, "expected {\"method\", \"path\", \"faults\": [...]}");
    // The whole list is converted before any of it is scripted, so one bad entry leaves the
    // existing faults untouched.
    std::vector<Fault> faults;
    try {
      for (const auto& f : body["faults"]) faults.push_back(Fault::fromJson(f));
    } catch (const std::exception& e) {
      return replyError(res, 400, e.what());
    }
    // A missing method becomes the empty one, which fits any method.
    scriptFaults(body.value("method", std::string()), body["path"], std::move(faults));
    return replyJson(res, 200, Json{{"ok", true}});
  }
  if (what == "faults" && req.method == "DELETE") {
    clearFaults();
    return replyJson(res, 200, Json{{"ok", true}});
  }
  if (what == "hostile" && req.method == "POST") {
    if (!body.is_object() || !body.value("text", Json()).is_string()) return replyError(res, 400, "expected {\"text\"}");
    setHostileText(body["text"]);
    return replyJson(res, 200, Json{{"ok", true}});
  }
  if (what == "seed" && req.method == "POST") {
    if (Status st = seed(body); !st) return replyError(res, 400, st.error().message());
    return replyJson(res, 200, Json{{"ok", true}});
  }
  replyError(res, 404, "Not Found");
}

}  // namespace qv::testsvc

namespace qv::testsvc {

// Does its own logging and fault lookup, because uploads do not pass through `handle`. The body is
// logged as empty, since it is never held in memory, and of the faults just a status has an
// effect.
void TestService::receiveUpload(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& content) {
  const std::string path = rawPath(req);
  LoggedRequest entry{req.method, path, rawQuery(req), {}, {}};
  for (const auto& [k, v] : req.headers) entry.headers.emplace_back(k, v);
  {
    std::lock_guard<std::mutex> lock(logMu_);
    log_.push_back(std::move(entry));
  }
  if (std::optional<Fault> fault = nextFault(req.method, path); fault && fault->status > 0)
    return replyJson(res, fault->status, Json{{"message", std::string(api::statusText(fault->status))}});

  const std::string key = path.substr(std::string_view("/_uploads/").size());
  PendingUpload up;
  std::string file;
  int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(storeMu_);
    auto it = store_.uploads.find(key);
    // The last part of the address has to be repeated in the X-Upload-Token header, and both must
    // name a pending upload.
    if (it == store_.uploads.end() || req.get_header_value("X-Upload-Token") != key)
      return replyError(res, 403, "invalid upload address");
    up = it->second;
    // Each address works once: the entry is gone before the transfer starts, so an upload that
    // fails later needs a new one. The lock is released after this block, so a slow transfer does
    // not hold up other requests.
    store_.uploads.erase(it);
    id = store_.newId();
    file = store_.assetRoot + "/" + std::to_string(id);
  }
  // Written to disk as it arrives: an upload of any size costs no memory.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return replyError(res, 500, "cannot store the asset");
  uint64_t size = 0;
  bool written = true;
  // Called for each piece that arrives. Returning false after a failed or short write ends the
  // reading early.
  content([&](const char* data, size_t len) {
    if (::write(fd, data, len) != static_cast<ssize_t>(len)) written = false;
    size += len;
    return written;
  });
  ::close(fd);
  if (!written) return replyError(res, 500, "cannot store the asset");

  std::lock_guard<std::mutex> lock(storeMu_);
  // Looked up again, because the release may have been deleted during the transfer; the stored
  // file then has no owner and is removed.
  RepoState* repo = store_.repo(up.repo);
  api::Release* rel = repo ? repo->release(up.tag) : nullptr;
  if (!rel) {
    ::unlink(file.c_str());
    return replyError(res, 404, "release not found");
  }
  auto& assets = rel->assets;
  for (auto it = assets.begin(); it != assets.end();) {
    // An asset of the same name is replaced. Its file is named after its id, so it has to be
    // unlinked before the entry is erased.
    if (it->name == up.name) {
      ::unlink((store_.assetRoot + "/" + std::to_string(it->id)).c_str());
      it = assets.erase(it);
    } else {
      ++it;
    }
  }
  api::ReleaseAsset a;
  a.id = id;
  a.name = up.name;
  a.size = static_cast<int64_t>(size);
  a.contentType = req.get_header_value("Content-Type");
  a.state = "uploaded";
  a.browserDownloadUrl = "https://" + store_.webHost + "/" + up.repo + "/releases/download/" + up.tag + "/" + up.name;
  a.createdAt = a.updatedAt = nowTime();
  assets.push_back(a);
  replyJson(res, 201, a.toJson());
}

// Returns true once an answer has been written, errors included, and false when the path is no
// archive, which leaves the response untouched for the API routing.
bool TestService::serveArchive(const std::string& path, httplib::Response& res) {
  // /{owner}/{name}/archive/refs/heads/{tag}.zip or .tar.gz
  const std::string marker = "/archive/refs/heads/";
  size_t at = path.find(marker);
  if (at == std::string::npos || path.starts_with(kApiPrefix)) return false;
  // For "/o/n/archive/refs/heads/v1.tar.gz" the marker is at 4, so this takes the 3 characters
  // "o/n"; cutting 7 characters from "v1.tar.gz" leaves the tag "v1".
  const std::string full = path.substr(1, at - 1);
  const std::string file = path.substr(at + marker.size());
  const bool zip = file.ends_with(".zip");
  if (!zip && !file.ends_with(".tar.gz")) return false;
  const std::string tag = file.substr(0, file.size() - (zip ? 4 : 7));
  std::string gitDir, target;
  {
    std::lock_guard<std::mutex> lock(storeMu_);
    RepoState* repo = store_.repo(full);
    api::Release* rel = repo ? repo->release(tag) : nullptr;
    if (!rel) {
      replyError(res, 404, "Not Found");
      return true;
    }
    // Both values are copied out under the lock, so that git can build the archive without holding
    // it. A release without a target falls back to the default branch.
    gitDir = repo->gitDir;
    target = rel->targetCommitish.empty() ? repo->repo.defaultBranch : rel->targetCommitish;
  }
  std::string bytes = "source of " + full + " at " + tag + "\n";
  if (!gitDir.empty()) {
    // "--end-of-options" makes git read a target that starts with a dash as a revision and not as
    // an option.
    auto made = GitRepo(gitDir).run({"archive", zip ? "--format=zip" : "--format=tar.gz", "--prefix=" + tag + "/",
                                     "--end-of-options", target});
    if (!made) {
      replyError(res, 500, made.error().message());
      return true;
    }
    bytes = std::move(*made);
  }
  res.status = 200;
  res.set_content(bytes, zip ? "application/zip" : "application/gzip");
  return true;
}

// Called from `seed`, which holds `storeMu_` and catches what `at` throws on a missing key.
Status TestService::seedReleases(const Json& list) {
  Store& s = store_;
  for (const auto& rj : list) {
    std::string full = rj.at("repo");
    RepoState* repo = s.repo(full);
    if (!repo) return Error::make("seed: unknown repository \"" + full + "\"");
    api::Release& rel = s.addRelease(*repo, rj.at("tag"));
    rel.name = rj.value("name", std::string());
    rel.body = rj.value("body", std::string());
    rel.prerelease = rj.value("prerelease", false);
    rel.draft = rj.value("draft", false);
    for (const auto& aj : rj.value("assets", Json::array())) {
      api::ReleaseAsset a;
      a.id = s.newId();
      a.name = aj.at("name");
      std::string content = aj.value("content", std::string());
      // Given content decides the size; otherwise `size` bytes of a generated pattern are written,
      // which lets a seed ask for a large asset without carrying it.
      uint64_t size = content.empty() ? aj.value("size", uint64_t{0}) : content.size();
      // The file is named after the asset's id, the same naming that `receiveUpload` uses when it
      // replaces an asset.
      if (Status st = writeAssetFile(s.assetRoot + "/" + std::to_string(a.id), content, size); !st) return st;
      a.size = static_cast<int64_t>(size);
      a.browserDownloadUrl = "https://" + s.webHost + "/" + full + "/releases/download/" + rel.tagName + "/" + a.name;
      rel.assets.push_back(std::move(a));
    }
  }
  return okStatus();
}

}  // namespace qv::testsvc
