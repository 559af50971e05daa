#pragma once
// A local stand-in for the hosting service: the REST API v5 over HTTPS on
// 127.0.0.1 with a throw-away CA, reached through its own CONNECT proxy under
// the real host names, so the unmodified client talks to it with only
// HTTPS_PROXY and SSL_CERT_FILE set. It keeps its state in memory (and, for
// repositories backed by git, in bare repositories on disk, which it also
// serves over git's smart HTTP), records every API request, and plays
// scripted faults.
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "testkit/service/git_repo.h"
#include "testkit/service/store.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace qv::testsvc {

struct LoggedRequest {
  std::string method;
  std::string path;   // as sent, percent-encoding kept, without the query
  std::string query;  // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First value of a header (name without case), or empty.
  std::string header(std::string_view name) const;
  Json toJson() const;
};

// One scripted answer for a path. A fault with status 0 and nothing else set
// lets the request through to the normal handler (after its delay).
struct Fault {
  int status = 0;          // of the fault answer; 200 for a generated body or page
  std::string retryAfter;  // Retry-After of the fault answer
  int delayMs = 0;         // wait before answering (or dropping)
  bool drop = false;       // announce a body, then close the connection without it
  bool hangUp = false;     // read the request, then close the connection before any answer
  std::string body;        // body of the fault answer; default {"message": reason}
  // A body generated while it is sent and never held whole: "[" followed by
  // `item` and a comma, over and over, cut at `size` bytes. It goes with its
  // Content-Length unless `chunked`; `endless` never ends it.
  uint64_t size = 0;
  bool chunked = false;
  bool endless = false;
  // A listing that never ends: every request gets a full page (per_page
  // entries of `item`, each "{n}" in it replaced by the entry's number).
  // "full" numbers the entries on from page to page; "same" sends the entries
  // of page 1 again for every page.
  std::string pages;
  std::string item;        // default kGeneratedItem
  bool sticky = false;     // the fault answers every later request too, until faults are cleared
  // The normal answer, changed on its way out: cut off (connection closed)
  // once `cutAt` bytes of its body are sent, and/or `slowMs` of wait before
  // every piece of it.
  uint64_t cutAt = 0;
  int slowMs = 0;
  // The request is carried out as usual, then its answer is replaced by the
  // fault's status (or dropped): the client cannot tell it took effect.
  bool afterEffect = false;
  // The normal answer (of known length), its body made exactly this long: cut
  // short, or padded with "x", and sent whole with a Content-Length that says
  // so. A body of another size than the record announced, as far as the
  // client can tell sent in good order.
  std::optional<uint64_t> resizeTo;

  static constexpr const char* kGeneratedItem =
      R"({"id":{n},"number":"{n}","title":"Entry {n}","body":"Entry {n}","state":"open"})";

  // {"status", "retry_after", "delay_ms", "drop", "hang_up", "body", "size",
  //  "chunked", "endless", "pages", "item", "sticky", "cut_at", "slow_ms",
  //  "after_effect", "resize_to"}
  static Fault fromJson(const Json& j);
  static Fault answer(int status, std::string retryAfter = {}, std::string body = {}) {
    Fault f;
    f.status = status;
    f.retryAfter = std::move(retryAfter);
    f.body = std::move(body);
    return f;
  }
  static Fault dropped() {
    Fault f;
    f.drop = true;
    return f;
  }
  static Fault hungUp() {
    Fault f;
    f.hangUp = true;
    return f;
  }
  static Fault delayed(int ms) {
    Fault f;
    f.delayMs = ms;
    return f;
  }
  static Fault generated(uint64_t size, bool chunked = false) {
    Fault f;
    f.size = size;
    f.chunked = chunked;
    return f;
  }
  static Fault resized(uint64_t size) {
    Fault f;
    f.resizeTo = size;
    return f;
  }
  static Fault endlessBody() {
    Fault f;
    f.endless = true;
    return f;
  }
  static Fault endlessPages(std::string mode, std::string item = {}) {
    Fault f;
    f.pages = std::move(mode);
    f.item = std::move(item);
    f.sticky = true;
    return f;
  }
};

class TestService {
 public:
  // The certificates and the bare git repositories (under "git") go into `dir`, or into a temporary directory of the
  // service's own (removed when it stops) when `dir` is empty. Throws when it
  // cannot start.
  explicit TestService(std::string dir = {});
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  static constexpr const char* kHostNames[] = {"quarvel.com", "api.quarvel.com", "quarvel.test", "api.quarvel.test"};

  int port() const;                  // the HTTPS port on 127.0.0.1
  std::string proxyUrl() const;      // for HTTPS_PROXY
  // The "host:port" tunnels opened through the proxy so far: one per TLS
  // connection a client made (GET /_control/connects).
  std::vector<std::string> proxyConnects() const;
  const std::string& caFile() const; // for SSL_CERT_FILE
  std::string controlUrl() const;    // https://127.0.0.1:<port>/_control

  // State. Users added here can sign in with their token.
  void addUser(const std::string& login, const std::string& token, const std::string& name = {});
  void addRepo(const std::string& owner, const std::string& name);
  // Seeds from JSON (the body of POST /_control/seed):
  // {"users": [{"login", "name", "email", "token"}], "repos": [{"owner", "name", "description", "private"}],
  //  "labels": [{"repo": "o/r", "name", "color", "description"}], "milestones": [{"repo", "title", ...}],
  //  "issues": [{"repo", "title", "body", "state", "user", "labels": [..], "assignees": [..], "milestone"}],
  //  "comments": [{"repo", "issue", "body", "user"}],
  //  "branches": [{"repo", "name", "from", "commits": [{"message", "author", "files": {"path": "text" or null}}]}],
  //  "pulls": [{"repo", "title", "body", "head", "base", "fork", "user", "draft", "state", "labels",
  //             "assignees", "reviewers", "milestone", "zero_stats", "body_in"}],
  //  "pull_comments": [{"repo", "pull", "body", "user", "path", "position"}],
  //  "releases": [{"repo", "tag", "name", "body", "prerelease", "draft",
  //                "assets": [{"name", "content" or "size" (generated bytes)}]}]}
  // A repository with "git": true (and "default_branch", "main" by default)
  // is a bare repository with an initial commit; one with "fork_of": "o/r" is
  // a clone of that one. A branch's commits go on top of the branch, or of
  // "from" (default: the default branch) when it does not exist yet; a null
  // file content deletes the file. A pull request's "fork" names the
  // repository holding its head; "zero_stats" makes its single answer carry
  // zero statistics, "body_in" ("body", "description" or "both") says where
  // its text goes; "state" may be "closed". A pull request comment with a
  // "path" is an inline one; each comment opens its own discussion.
  Status seed(const Json& data);

  // Where the bare repositories live: <gitRoot>/<owner>/<name>.git, so that
  // "url.<gitRoot>/.insteadOf" maps the service's clone addresses onto them
  // (GET /_control/git_root).
  std::string gitRoot() const;
  // The bare repository behind "owner/name", or empty.
  std::string gitDir(const std::string& fullName) const;
  // Adds `commits` to `branch` of a git-backed repository; a branch that does
  // not exist yet starts at `from` (default: the default branch). The new tip.
  Result<std::string> addCommits(const std::string& fullName, const std::string& branch,
                                 const std::vector<NewCommit>& commits, const std::string& from = {});
  // The commit a branch points at, or empty when there is no such branch.
  std::string branchSha(const std::string& fullName, const std::string& branch) const;
  // Runs `f` on the state under the service's lock.
  template <class F>
  auto withStore(F&& f) {
    std::lock_guard<std::mutex> lock(storeMu_);
    return f(store_);
  }

  // The API requests received so far (control requests are not recorded).
  std::vector<LoggedRequest> requests() const;
  // Only those with this method and path (path without query).
  std::vector<LoggedRequest> requests(const std::string& method, const std::string& path) const;
  void clearRequests();

  // The next requests for `path` (method empty: any method) get these
  // answers in order; afterwards the path behaves normally again.
  void scriptFaults(const std::string& method, const std::string& path, std::vector<Fault> faults);
  void clearFaults();

  // A hostile service: while `text` is not empty, every text value in its JSON
  // answers (records, lists, error messages) ends with `text`. Timestamps are
  // left alone, since the client rejects a record it cannot read them from;
  // the stored state is untouched, so requests find what they did before
  // (POST /_control/hostile {"text"}).
  void setHostileText(std::string text);

 private:
  struct Impl;
  void handle(const httplib::Request& req, httplib::Response& res);
  void answer(const httplib::Request& req, httplib::Response& res);
  // The answer without faults: archives, then the API behind its token.
  void answerNormally(const httplib::Request& req, httplib::Response& res, const std::string& path);
  // PUT of an asset to an upload address, read as it arrives.
  void receiveUpload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content);
  // The source archives of the web host: no token needed.
  bool serveArchive(const std::string& path, httplib::Response& res);
  void handleControl(const std::string& path, const httplib::Request& req, httplib::Response& res);
  std::optional<Fault> nextFault(const std::string& method, const std::string& path);
  // Under the store's lock, as part of seed.
  Status seedReleases(const Json& list);
  static Result<std::string> commitOnto(RepoState& repo, const std::string& branch,
                                        const std::vector<NewCommit>& commits, const std::string& from);

  std::unique_ptr<Impl> impl_;
  mutable std::mutex storeMu_;
  Store store_;
  mutable std::mutex logMu_;
  std::vector<LoggedRequest> log_;
  std::map<std::pair<std::string, std::string>, std::deque<Fault>> faults_;
  std::string hostileText_;
};

}  // namespace qv::testsvc
