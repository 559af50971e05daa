#include "cmdutil/factory.h"

#include "git/git.h"

namespace qv {

Factory newFactory(IOStreams& io) {
  Factory f;
  f.io = &io;
  f.httpClient = [&io]() -> Result<std::shared_ptr<api::HttpClient>> { return api::newApiHttpClient(io.errOut()); };
  f.config = []() -> Result<std::shared_ptr<config::Config>> {
    return std::shared_ptr<config::Config>(config::newConfig());
  };
  f.baseRepo = []() -> Result<std::string> {
    git::Git g;
    if (!g.isRepo()) return Error::make("not in a git repository");
    auto repo = g.currentRepo();
    if (!repo) return repo.error();
    return repo->owner + "/" + repo->name;
  };
  f.branch = []() -> Result<std::string> {
    git::Git g;
    if (!g.isRepo()) return Error::make("not in a git repository");
    auto b = g.currentBranch();
    if (!b) return b.error();
    if (b->empty() || *b == "HEAD") return Error::make("could not determine current branch");
    return *b;
  };
  return f;
}

}  // namespace qv
