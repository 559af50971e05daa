/*
 * Builds the set of callbacks through which commands reach the network, configuration, git,
 * browser and clock. Making the factory just stores the callbacks; the work, and any error, comes
 * when a command calls one. The git callbacks build a fresh git object per call, so they share no
 * state.
 */
#include "cmdutil/factory.h"

#include "api/http_client.h"
#include "config/config.h"
#include "git/git.h"
#include "term/browser.h"
#include "term/iostreams.h"

namespace qv {
namespace {

// QV_BROWSER, then the browser stored for the host the commands use, then
// BROWSER; empty means the desktop launcher.
std::string browserSetting() {
  auto cfg = config::newConfig();
  auto host = config::newAuthConfig()->defaultHost().value;
  return cfg->setting(host, "browser", config::Config::FileErrors::Ignore)->value;
}

}  // namespace

Factory newFactory(IOStreams& io) {
  Factory f;
  f.io = &io;
  // Holds `io` by reference, as f.io does by pointer, so the streams must outlive the factory.
  f.httpClient = [&io]() -> Result<std::shared_ptr<api::HttpClient>> { return api::newApiHttpClient(io.errOut()); };
  f.downloadHttpClient = []() -> Result<std::shared_ptr<api::HttpClient>> {
    return api::newDownloadHttpClientWithEnvTimeout();
  };
  f.config = []() -> Result<std::shared_ptr<config::Config>> {
    return std::shared_ptr<config::Config>(config::newConfig());
  };
  f.baseRepo = []() -> Result<std::string> {
    git::Git g;
    // resolveRepo looks for this wording to tell the user the cause, so the two must change
    // together.
    if (!g.isRepo()) return Error::make("not in a git repository");
    auto repo = g.currentRepo();
    if (!repo) return repo.error();
    return repo->fullName();
  };
  f.branch = []() -> Result<std::string> {
    git::Git g;
    if (!g.isRepo()) return Error::make("not in a git repository");
    auto b = g.currentBranch();
    if (!b) return b.error();
    // git reports a detached checkout as "HEAD", which is no branch name.
    if (b->empty() || *b == "HEAD") return Error::make("could not determine current branch");
    return *b;
  };
  f.gitRunner = []() -> std::shared_ptr<git::Runner> { return std::make_shared<git::ProcessRunner>(); };
  f.browser = [](std::string_view url) { return openInBrowser(url, browserSetting()); };
  f.now = Timestamp::now;
  return f;
}

}  // namespace qv
