/*
 * Downloads chosen assets of a release into a directory. downloadRun looks the release up, lets
 * planDownloads check the assets and settle their paths, and only then makes the directory and
 * hands the plan to downloadAsset one entry at a time. The plan points into the release object,
 * which must therefore stay alive and unchanged during the transfers. Without --clobber existing
 * files are looked for twice, while planning to fail early and again on commit, because a file may
 * appear during a transfer. The first failure ends the run; files finished before it are kept.
 */
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "api/client.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmd/release/transfer.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/errors.h"
#include "core/files.h"
#include "core/strings.h"
#include "term/color.h"
#include "cmdutil/output_flags.h"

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
    // Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20, so names
    // with non-ASCII letters would be refused.
    auto c = static_cast<unsigned char>(name[i]);
    // C1 controls, U+0080 to U+009F
    bool c1 = c == 0xc2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xe0) == 0x80;
    // The mask keeps the top three bits of the second byte, so it matches 0x80 to 0x9f. U+0085 is
    // c2 85, and 0x85 & 0xe0 is 0x80: refused. U+00A9 is c2 a9, and 0xa9 & 0xe0 is 0xa0: accepted.
    if (c < 0x20 || c == 0x7f || c1) return Error::make("asset name cannot contain control characters");
  }
  if (strings::trimUnicodeSpace(name) != name) return Error::make("asset name cannot begin or end with a blank");
  if (name.starts_with("/")) return Error::make("asset name cannot be an absolute path");
  // The backslash is refused on every platform. "/etc/x" has already been answered by the line
  // above with its clearer message; "a/b" and "a\b" end here.
  if (name.find_first_of("/\\") != std::string::npos) return Error::make("asset name cannot contain path separators");
  // Only these two whole names are special; "..cfg" is an ordinary file name and passes.
  if (name == "." || name == "..") return Error::make("invalid asset name");
  return std::string(name);
}

// The file an asset is written to: inside the output directory, whatever its name says.
Result<std::string> safeOutputPath(const std::string& dir, std::string_view assetName) {
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  if (ec) return Error::make("failed to resolve output directory: " + ec.message());
  fs::path canonical = fs::canonical(abs, ec);
  // canonical() fails for a directory that does not exist yet, which is normal here because
  // downloadRun makes it after planning. The path is then only tidied as text: "/work/./downloads"
  // becomes "/work/downloads", with symbolic links left unresolved.
  if (ec) canonical = abs.lexically_normal();
  auto name = sanitizeAssetName(assetName);
  if (!name) return name.error();
  // A second check that does not rely on the rules for names: it compares finished paths. For
  // directory /out and name app.tgz the target is /out/app.tgz and the relative path app.tgz; a
  // path outside would start with "..".
  fs::path target = (canonical / *name).lexically_normal();
  fs::path rel = target.lexically_relative(canonical);
  if (rel.empty()) return Error::make("failed to validate output path: no relative path");
  std::string r = rel.generic_string();
  // The slash in "../" matters: without it a file named "..cfg", which lies inside the directory,
  // would be refused.
  if (r == ".." || r.starts_with("../")) return Error::make("asset name would write outside output directory");
  return target.string();
}

// "<path> already exists (use --clobber to replace it)"
Error downloadTargetExists(const std::string& shown) {
  return Error::make(fmt::format("{} already exists (use --clobber to replace it)", shown));
}

// Shared by the downloads of one run. It holds references to values owned by downloadRun and must
// not outlive that call.
struct Transfer {
  api::Client& client;
  const Repo& repo;
  const std::string& tag;
};

// One asset and where it goes: the checked path and the path as the user
// would write it.
struct PlannedDownload {
  // Not owned: points to an element of the release's asset list.
  const api::ReleaseAsset* asset;
  std::string target;
  std::string shown;
};

// Everything that can be checked without a byte of any asset, before the
// output directory is made: named assets exist, names are safe, and no file
// would be replaced without --clobber.
Result<std::vector<PlannedDownload>> planDownloads(const DownloadOptions& o, const api::Release& release) {
  auto named = [&](const std::string& name) {
    // An empty list of names selects every asset.
    return o.assets.empty() || std::find(o.assets.begin(), o.assets.end(), name) != o.assets.end();
  };
  // The names are checked before the plan is begun, so one misspelled name among several stops the
  // run with nothing downloaded.
  for (const std::string& name : o.assets) {
    bool found = std::any_of(release.assets.begin(), release.assets.end(),
                             [&](const api::ReleaseAsset& a) { return a.name == name; });
    if (!found) return Error::make(fmt::format("asset {} not found in release {}", name, release.tagName));
  }
  std::vector<PlannedDownload> plan;
  // Walks the release's assets, not the user's names, so a name given twice is planned once and
  // the order is the release's.
  for (const api::ReleaseAsset& a : release.assets) {
    if (!named(a.name) || (!o.all && api::isSourceArchive(a))) continue;
    auto target = safeOutputPath(o.output, a.name);
    if (!target) return Error::wrap(fmt::format("invalid asset name '{}'", a.name), target.error());
    // For messages only. "./downloads/" and app.tgz give "downloads/app.tgz", without the absolute
    // path that target carries.
    std::string shown = (fs::path(o.output) / a.name).lexically_normal().string();
    if (!o.clobber) {
      struct stat st {};
      // lstat does not follow links, so a symbolic link counts as existing even when what it
      // points to is gone.
      if (::lstat(target->c_str(), &st) == 0) return downloadTargetExists(shown);
      // These two codes mean that nothing is there, as when the output directory is yet to be
      // made. Any other code, such as EACCES, leaves the question open and stops the run.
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
  // Flushed so that the line is out before the transfer starts.
  o.io->out().flush();
  auto url = api::assetDownloadURL(t.client, t.repo, t.tag, asset);
  if (!url) return Error::wrap("failed to create request", url.error());

  // A size of zero or less becomes 0. Cast directly, -1 would turn into 18446744073709551615
  // announced bytes.
  const uint64_t announced = asset.size > 0 ? static_cast<uint64_t>(asset.size) : 0;
  Progress progress(*o.io, asset.name, announced, true);
  // Declared before `file`, whose hooks refer to it: locals are destroyed in reverse order, so
  // cleanup still exists when file's destructor runs.
  InterruptCleanup cleanup(progress.lineFd());
  // The file lands beside its target and replaces it only whole; a signal
  // removes it like any other way out.
  files::PendingFile::Options keep;
  keep.openFile = [&cleanup](const std::string& path, int flags, unsigned mode) {
    return cleanup.openTracked(path, flags, mode);
  };
  keep.released = [&cleanup] { cleanup.untrack(); };
  files::PendingFile file(p.target, std::move(keep));
  uint64_t written = 0;
  api::ResponseSink sink{[&file](int) -> Status {
                           // The file is opened from this callback and not up front, so a download
                           // that fails before the client calls it creates no file.
                           if (Status st = file.open(); !st) return Error::wrap("failed to create file", st.error());
                           return okStatus();
                         },
                         [&](std::string_view chunk) -> Status {
                           if (Status st = file.write(chunk); !st) return Error::wrap("failed to write file", st.error());
                           // Counted after the write succeeded, so the progress never includes a
                           // chunk that was refused.
                           written += chunk.size();
                           progress.update(written);
                           return okStatus();
                         }};
  auto got = t.client.download(*url, std::move(sink), announced);
  // Ends the progress line on success and failure alike, before any further message is printed.
  progress.finish();
  if (!got) return got.error();
  // There are three outcomes: an error, false when the target exists and may not be replaced, and
  // true when the file is in place.
  auto placed = file.commit(o.clobber ? files::PendingFile::Replace::Yes : files::PendingFile::Replace::No);
  if (!placed) return Error::wrap("failed to write file", placed.error());
  if (!*placed) return downloadTargetExists(p.shown);
  o.io->out().write(fmt::format("{} Downloaded {} ({})\n", cs.successIcon(), asset.name, formatSize(*got)));
  o.io->out().flush();
  return {};
}

Status downloadRun(DownloadOptions& o) {
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  api::Client& client = *t->client;
  const Repo& repo = t->repo;

  Result<api::Release> release = o.tagName.empty() ? api::getLatestRelease(client, repo)
                                                   : api::getRelease(client, repo, o.tagName);
  if (!release) {
    // Without a tag, "not found" means that the repository has no release at all, so the message
    // names the repository instead of a tag.
    if (o.tagName.empty())
      return cmdutil::wrapNotFound(release.error(), fmt::format("no releases found in {}/{}", repo.owner, repo.name));
    return releaseNotFound(release.error(), o.tagName, repo);
  }

  auto plan = planDownloads(o, *release);
  if (!plan) return plan.error();
  // Made only after the plan has passed, so a refused name or an existing file leaves no new
  // directory behind. It is made even when the plan turns out empty.
  if (Status st = files::makeDirectories(o.output, 0755); !st) return Error::wrap("failed to create output directory", st.error());
  if (plan->empty()) {
    o.io->out().write("No assets to download\n");
    return {};
  }
  // Assets are addressed by the release's own tag (the latest has no tag argument).
  Transfer transfer{client, repo, release->tagName};
  for (const PlannedDownload& p : *plan)
    if (Status st = downloadAsset(o, transfer, p); !st) return st;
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
  // The limit includes the tag, which leaves room for 63 asset names.
  cmd->args = cli::maximumArgs(64);
  // The first argument is the tag and the rest are asset names, so an asset can be named only
  // after a tag; a lone "app.tgz" would be looked up as a tag.
  cmd->bindArg(&o->tagName);
  cmd->bindRestArgs(&o->assets);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addString(&o->output, "output", 'o', ".", "Output directory");
  cmd->flags().addBool(&o->all, "all", 'A', false, "Download source archives as well");
  cmd->flags().addBool(&o->clobber, "clobber", 0, false, "Overwrite existing files");
  return std::move(cmd);
}

}  // namespace qv::cmd::release
