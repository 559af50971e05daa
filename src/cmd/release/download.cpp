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
  bool clobber = false;
};

// A name is written as the file's name as it is: nothing is trimmed or cut,
// so what does not fit is refused.
Result<std::string> sanitizeAssetName(std::string_view name) {
  if (name.empty()) return Error::make("asset name cannot be empty");
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // C1 controls, U+0080 to U+009F
    bool c1 = c == 0xc2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xe0) == 0x80;
    if (c < 0x20 || c == 0x7f || c1) return Error::make("asset name cannot contain control characters");
  }
  if (strings::trimUnicodeSpace(name) != name) return Error::make("asset name cannot begin or end with a blank");
  if (name.starts_with("/")) return Error::make("asset name cannot be an absolute path");
  if (name.find_first_of("/\\") != std::string::npos) return Error::make("asset name cannot contain path separators");
  if (name == "." || name == "..") return Error::make("invalid asset name");
  return std::string(name);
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
// target only once the whole body is there; anything else removes it, a
// signal too (through `cleanup`).
class PendingFile {
 public:
  PendingFile(std::string target, InterruptCleanup& cleanup) : target_(std::move(target)), cleanup_(cleanup) {}
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  Status open() {
    fs::path t(target_);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tmp = (t.parent_path() / fmt::format(".{}.{:08x}.part", t.filename().string(), rd())).string();
      int fd = cleanup_.openTracked(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

  // Puts the file in place; without `replace` a file that appeared there in
  // the meantime stays, and `shown` names it in the error.
  Status commit(bool replace, const std::string& shown) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Error::make(fmt::format("failed to write file: close {}: {}", tmp_, std::strerror(errno)));
    if (replace ? ::rename(tmp_.c_str(), target_.c_str()) != 0 : !moveWithoutReplacing()) {
      if (errno == EEXIST) return alreadyExists(shown);
      return Error::make(fmt::format("failed to write file: rename {}: {}", target_, std::strerror(errno)));
    }
    cleanup_.untrack();
    tmp_.clear();
    return okStatus();
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    cleanup_.untrack();
    tmp_.clear();
  }

  static Error alreadyExists(const std::string& shown) {
    return Error::make(fmt::format("{} already exists (use --clobber to replace it)", shown));
  }

 private:
  // False with errno set; EEXIST when the target is there.
  bool moveWithoutReplacing() {
    if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link fails as well on a
    // file that is there.
    if (::link(tmp_.c_str(), target_.c_str()) == 0) {
      ::unlink(tmp_.c_str());
      return true;
    }
    return false;
  }

  std::string target_;
  InterruptCleanup& cleanup_;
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

// One asset and where it goes: the checked path and the path as the user
// would write it.
struct PlannedDownload {
  const api::ReleaseAsset* asset;
  std::string target;
  std::string shown;
};

// Everything that can be checked without a byte of any asset, before the
// output directory is made: named assets exist, names are safe, and no file
// would be replaced without --clobber.
Result<std::vector<PlannedDownload>> planDownloads(const DownloadOptions& o, const api::Release& release) {
  auto named = [&](const std::string& name) {
    return o.assets.empty() || std::find(o.assets.begin(), o.assets.end(), name) != o.assets.end();
  };
  for (const std::string& name : o.assets) {
    bool found = std::any_of(release.assets.begin(), release.assets.end(),
                             [&](const api::ReleaseAsset& a) { return a.name == name; });
    if (!found) return Error::make(fmt::format("asset {} not found in release {}", name, release.tagName));
  }
  std::vector<PlannedDownload> plan;
  for (const api::ReleaseAsset& a : release.assets) {
    if (!named(a.name) || (!o.all && api::isSourceArchive(a))) continue;
    auto target = safeOutputPath(o.output, a.name);
    if (!target) return Error::wrap(fmt::format("invalid asset name '{}'", a.name), target.error());
    std::string shown = (fs::path(o.output) / a.name).lexically_normal().string();
    if (!o.clobber) {
      struct stat st {};
      if (::lstat(target->c_str(), &st) == 0) return PendingFile::alreadyExists(shown);
      if (errno != ENOENT && errno != ENOTDIR)
        return Error::make(fmt::format("cannot check {}: {}", shown, std::strerror(errno)));
    }
    plan.push_back({&a, std::move(*target), std::move(shown)});
  }
  return plan;
}

Status downloadAsset(DownloadOptions& o, const Transfer& t, const PlannedDownload& p) {
  ColorScheme cs = o.io->colorScheme();
  const api::ReleaseAsset& asset = *p.asset;
  o.io->out().write(fmt::format("{} Downloading {}...\n", cs.blue("\xE2\xAC\x87"), asset.name));
  o.io->out().flush();
  auto url = api::assetDownloadURL(t.client, t.repo, t.tag, asset);
  if (!url) return Error::wrap("failed to create request", url.error());

  const uint64_t announced = asset.size > 0 ? static_cast<uint64_t>(asset.size) : 0;
  Progress progress(*o.io, asset.name, announced, true);
  InterruptCleanup cleanup(progress.lineFd());
  PendingFile file(p.target, cleanup);
  uint64_t written = 0;
  api::ResponseSink sink{[&file](int) { return file.open(); },
                         [&](std::string_view chunk) -> Status {
                           if (Status st = file.write(chunk); !st) return st;
                           written += chunk.size();
                           progress.update(written);
                           return okStatus();
                         }};
  auto got = t.client.download(t.http, *url, std::move(sink), announced);
  progress.finish();
  if (!got) return got.error();
  if (Status st = file.commit(o.clobber, p.shown); !st) return st;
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

  auto plan = planDownloads(o, *release);
  if (!plan) return plan.error();
  if (Status st = makeDirectories(o.output); !st) return Error::wrap("failed to create output directory", st.error());
  if (plan->empty()) {
    o.io->out().write("No assets to download\n");
    return {};
  }
  // Assets are addressed by the release's own tag (the latest has no tag argument).
  Transfer t{**client, *transfer, *repo, release->tagName};
  for (const PlannedDownload& p : *plan)
    if (Status st = downloadAsset(o, t, p); !st) return st;
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDownload(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "download <tag> [asset]", "Download release assets", downloadRun);
  cmd->longText =
      "Download the assets of a release.\n\n"
      "Without an asset name all assets are downloaded; without a tag, those of the latest release. "
      "--all adds the source archives the service makes of the tag. An existing file is replaced only "
      "with --clobber; a download whose size differs from the size the release announces is discarded.";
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
  cmd->flags().addBool(&o->clobber, "clobber", 0, false, "Overwrite existing files");
  return std::move(cmd);
}

}  // namespace qv::cmd::release
