#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "api/client.h"
#include "api/http_client.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmd/release/transfer.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/errors.h"
#include "cmdutil/repo_helpers.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::release {
namespace {

namespace fs = std::filesystem;

struct DownloadOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::vector<std::string> assets;
  std::string repository;
  std::string output = ".";
  bool all = false;
};

// The service's own archives of the source: tag-named .zip and .tar files.
bool isSourceArchive(const std::string& name) {
  bool archive = name.ends_with(".zip") || name.ends_with(".tar.gz") || name.ends_with(".tar.bz2") ||
                 name.ends_with(".tar");
  return archive && name.find('v') != std::string::npos && name.find('.') != std::string::npos;
}

Result<std::string> sanitizeAssetName(std::string_view raw) {
  std::string name(strings::trimSpace(raw));
  if (name.empty()) return Error::make("asset name cannot be empty");
  if (name.starts_with("/")) return Error::make("asset name cannot be an absolute path");
  if (name.find_first_of("/\\") != std::string::npos) return Error::make("asset name cannot contain path separators");
  if (name == "." || name == "..") return Error::make("invalid asset name");
  return name;
}

// The file an asset is written to: inside the output directory, whatever its name says.
Result<std::string> safeOutputPath(const std::string& dir, std::string_view assetName) {
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  if (ec) return Error::make("failed to resolve output directory: " + ec.message());
  fs::path canonical = fs::canonical(abs, ec);
  if (ec) canonical = abs.lexically_normal();
  auto name = sanitizeAssetName(assetName);
  if (!name) return name.error();
  fs::path target = (canonical / *name).lexically_normal();
  fs::path rel = target.lexically_relative(canonical);
  if (rel.empty()) return Error::make("failed to validate output path: no relative path");
  std::string r = rel.generic_string();
  if (r == ".." || r.starts_with("../")) return Error::make("asset name would write outside output directory");
  return target.string();
}

// A download lands in a temporary file beside its target and replaces the
// target only once the whole body is there; anything else removes it.
class PendingFile {
 public:
  explicit PendingFile(std::string target) : target_(std::move(target)) {}
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  Status open() {
    fs::path t(target_);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tmp = (t.parent_path() / fmt::format(".{}.{:08x}.part", t.filename().string(), rd())).string();
      int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        tmp_ = tmp;
        return okStatus();
      }
      if (errno != EEXIST) return Error::make(fmt::format("failed to create file: open {}: {}", tmp, std::strerror(errno)));
    }
    return Error::make("failed to create file: no free temporary name");
  }

  Status write(std::string_view chunk) {
    while (!chunk.empty()) {
      ssize_t n = ::write(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::make(fmt::format("failed to write file: write {}: {}", tmp_, std::strerror(errno)));
      chunk.remove_prefix(static_cast<size_t>(n));
    }
    return okStatus();
  }

  Status commit() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Error::make(fmt::format("failed to write file: close {}: {}", tmp_, std::strerror(errno)));
    if (::rename(tmp_.c_str(), target_.c_str()) != 0)
      return Error::make(fmt::format("failed to write file: rename {}: {}", target_, std::strerror(errno)));
    tmp_.clear();
    return okStatus();
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
  }

 private:
  std::string target_;
  std::string tmp_;
  int fd_ = -1;
};

// mkdir -p with permissions 0755 for every directory it makes.
Status makeDirectories(const std::string& dir) {
  fs::path sofar;
  for (const fs::path& part : fs::path(dir)) {
    sofar /= part;
    if (::mkdir(sofar.c_str(), 0755) == 0) continue;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(sofar.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Error::make(fmt::format("mkdir {}: {}", sofar.string(), err == EEXIST ? "not a directory" : std::strerror(err)));
  }
  return okStatus();
}

struct Transfer {
  api::Client& client;
  api::HttpClient& http;
  const Repo& repo;
  const std::string& tag;
};

Status downloadAsset(DownloadOptions& o, const Transfer& t, const api::ReleaseAsset& asset) {
  ColorScheme cs = o.io->colorScheme();
  auto target = safeOutputPath(o.output, asset.name);
  if (!target) return Error::wrap(fmt::format("invalid asset name '{}'", asset.name), target.error());
  o.io->out().write(fmt::format("{} Downloading {}...\n", cs.blue("\xE2\xAC\x87"), asset.name));
  o.io->out().flush();
  auto url = api::assetDownloadURL(t.client, t.repo, t.tag, asset);
  if (!url) return Error::wrap("failed to create request", url.error());

  PendingFile file(*target);
  Progress progress(*o.io, asset.name, asset.size > 0 ? static_cast<uint64_t>(asset.size) : 0, true);
  uint64_t written = 0;
  api::ResponseSink sink{[&file](int) { return file.open(); },
                         [&](std::string_view chunk) -> Status {
                           if (Status st = file.write(chunk); !st) return st;
                           written += chunk.size();
                           progress.update(written);
                           return okStatus();
                         }};
  auto got = t.client.download(t.http, *url, std::move(sink));
  progress.finish();
  if (!got) return got.error();
  if (Status st = file.commit(); !st) return st;
  o.io->out().write(fmt::format("{} Downloaded {} ({})\n", cs.successIcon(), asset.name, formatSize(*got)));
  o.io->out().flush();
  return {};
}

Status downloadRun(DownloadOptions& o) {
  auto http = o.factory->httpClient();
  if (!http) return Error::wrap("failed to create HTTP client", http.error());
  auto client = cmdutil::authenticatedClient(*http);
  if (!client) return client.error();
  std::shared_ptr<api::HttpClient> transfer = *http;
  if (o.factory->downloadHttpClient) {
    auto d = o.factory->downloadHttpClient();
    if (!d) return Error::wrap("failed to create download HTTP client", d.error());
    transfer = *d;
  }
  auto repo = cmdutil::targetRepo(*o.factory, o.repository);
  if (!repo) return repo.error();

  Result<api::Release> release = o.tagName.empty() ? api::getLatestRelease(**client, *repo)
                                                   : api::getRelease(**client, *repo, o.tagName);
  if (!release) {
    if (o.tagName.empty())
      return cmdutil::wrapNotFound(release.error(), fmt::format("no releases found in {}/{}", repo->owner, repo->name));
    return releaseNotFound(release.error(), o.tagName, *repo);
  }

  if (Status st = makeDirectories(o.output); !st) return Error::wrap("failed to create output directory", st.error());

  std::vector<const api::ReleaseAsset*> selected;
  for (const auto& a : release->assets) {
    bool named = o.assets.empty() || std::find(o.assets.begin(), o.assets.end(), a.name) != o.assets.end();
    if (named && (o.all || !isSourceArchive(a.name))) selected.push_back(&a);
  }
  if (selected.empty()) {
    o.io->out().write("No assets to download\n");
    return {};
  }
  // Assets are addressed by the release's own tag (the latest has no tag argument).
  Transfer t{**client, *transfer, *repo, release->tagName};
  for (const api::ReleaseAsset* a : selected)
    if (Status st = downloadAsset(o, t, *a); !st) return st;
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDownload(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "download <tag> [asset]", "Download release assets", downloadRun);
  cmd->longText =
      "Download the assets of a release.\n\n"
      "Without an asset name all assets are downloaded; without a tag, those of the latest release. "
      "--all adds the source archives.";
  cmd->example =
      "  # Download the assets of the latest release\n"
      "  $ qv release download\n\n"
      "  # Download the assets of a release\n"
      "  $ qv release download v1.0.0\n\n"
      "  # Download one asset\n"
      "  $ qv release download v1.0.0 app-linux.tar.gz\n\n"
      "  # Download into a directory\n"
      "  $ qv release download v1.0.0 --output ./downloads/";
  cmd->args = cli::maximumArgs(64);
  cmd->run = [o = o](cli::Command&, const cli::Args& args) {
    if (!args.empty()) {
      o->tagName = args[0];
      o->assets.assign(args.begin() + 1, args.end());
    }
    return downloadRun(*o);
  };
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addString(&o->output, "output", 'o', ".", "Output directory");
  cmd->flags().addBool(&o->all, "all", 'A', false, "Download source archives as well");
  return std::move(cmd);
}

}  // namespace qv::cmd::release
