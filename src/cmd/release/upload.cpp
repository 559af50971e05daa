#include <fcntl.h>
#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/client.h"
#include "api/http.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmd/release/transfer.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::release {
namespace {

struct UploadOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::vector<std::string> files;
  std::string repository;
  std::string label;
  cmdutil::JsonOutput json;
};

struct UploadResult {
  std::string name;
  std::string path;
  uint64_t size = 0;
  std::string contentType;

  Json toJson() const { return Json{{"name", name}, {"path", path}, {"size", size}, {"content_type", contentType}}; }
};

// An open file, closed with the last reader that uses it.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads `length` bytes of the file from the start, telling `progress` how far
// it got; a new reader (a retry) starts over.
class FileReader final : public api::BodyReader {
 public:
  FileReader(std::shared_ptr<OpenFile> file, uint64_t length, Progress* progress)
      : file_(std::move(file)), length_(length), progress_(progress) {}

  Result<size_t> read(char* buf, size_t n) override {
    if (offset_ >= length_) return size_t{0};
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, length_ - offset_));
    ssize_t got;
    do got = ::pread(file_->fd(), buf, want, static_cast<off_t>(offset_));
    while (got < 0 && errno == EINTR);
    if (got < 0) return Error::make(fmt::format("failed to read file: {}", std::strerror(errno)));
    // The length was announced; a file cut short cannot keep that promise.
    if (got == 0) return Error::make("failed to read file: the file shrank while it was uploaded");
    offset_ += static_cast<uint64_t>(got);
    if (progress_) progress_->update(offset_);
    return static_cast<size_t>(got);
  }

 private:
  std::shared_ptr<OpenFile> file_;
  uint64_t length_;
  uint64_t offset_ = 0;
  Progress* progress_;
};

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Error notRegularFile(const std::string& path) { return Error::make(fmt::format("{} is not a regular file", path)); }

// Files of the kernel's own file systems say nothing true of their size.
bool onKernelFileSystem(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

// Opens `path` when it is a regular file, whose size is the length the
// upload announces. Anything else (standard input, a FIFO, a device, a
// directory, a file of /proc) is refused before a byte is read.
Result<std::shared_ptr<OpenFile>> openRegularFile(const std::string& path, struct stat& st) {
  if (path == "-") return notRegularFile(path);
  // A device is not even opened: opening some has effects of its own.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegularFile(path);
  // O_NONBLOCK: a FIFO put there since cannot hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error::make(fmt::format("failed to open file: open {}: {}", path, std::strerror(errno)));
  auto file = std::make_shared<OpenFile>(fd);
  if (::fstat(fd, &st) != 0) return Error::make(fmt::format("failed to read file: {}", std::strerror(errno)));
  if (!S_ISREG(st.st_mode) || onKernelFileSystem(fd)) return notRegularFile(path);
  return file;
}

Result<UploadResult> uploadFile(UploadOptions& o, api::Client& client, const Repo& repo, const std::string& path) {
  struct stat st {};
  auto opened = openRegularFile(path, st);
  if (!opened) return opened.error();
  std::shared_ptr<OpenFile> file = std::move(*opened);
  const int fd = file->fd();
  const auto size = static_cast<uint64_t>(st.st_size);

  // The content is never held whole: only its first bytes, to tell its type.
  std::string head(512, '\0');
  ssize_t got;
  do got = ::pread(fd, head.data(), head.size(), 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return Error::make(fmt::format("failed to read file: {}", std::strerror(errno)));
  head.resize(static_cast<size_t>(got));

  UploadResult result{baseName(path), path, size, {}};
  result.contentType = detectContentType(result.name, head);

  Progress progress(*o.io, result.name, size, !o.json);
  auto body = std::make_shared<api::RequestBody>();
  body->length = size;
  body->open = [file, size, p = &progress]() -> Result<std::unique_ptr<api::BodyReader>> {
    return std::unique_ptr<api::BodyReader>(std::make_unique<FileReader>(file, size, p));
  };
  Status sent = api::uploadReleaseAssetByTag(client, repo, o.tagName, result.name, std::move(body), result.contentType);
  progress.finish();
  if (!sent) return Error::wrap(fmt::format("failed to upload {}", result.name), sent.error());
  return result;
}

Status uploadRun(UploadOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  if (!o.label.empty()) return Error::cli(ExitCode::Usage, "--label is not supported by the current Quarvel release upload API");
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  std::vector<UploadResult> results;
  for (const auto& path : o.files) {
    auto r = uploadFile(o, *t->client, t->repo, path);
    if (!r) return r.error();
    if (!o.json) {
      o.io->out().write(fmt::format("{} Uploaded {} ({})\n", cs.successIcon(), r->name, formatSize(r->size)));
      o.io->out().flush();
    }
    results.push_back(std::move(*r));
  }
  if (!o.json) return {};
  Json list = Json::array();
  for (const auto& r : results) list.push_back(r.toJson());
  return cmdutil::printJSON(*o.io, o.json, list);
}

}  // namespace

std::unique_ptr<cli::Command> newCmdUpload(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "upload <tag> <file>...", "Upload assets to a release", uploadRun);
  cmd->longText =
      "Upload files as assets of a release.\n\n"
      "Several files can be uploaded at once; they are sent one after another. Only regular files "
      "can be uploaded: not standard input, pipes, devices or directories.";
  cmd->example =
      "  # Upload one file\n"
      "  $ qv release upload v1.0.0 ./dist/app.tar.gz -R owner/repo\n\n"
      "  # Upload several files\n"
      "  $ qv release upload v1.0.0 app-linux.tar.gz app-macos.zip app.exe -R owner/repo\n\n"
      "  # In another repository\n"
      "  $ qv release upload v1.0.0 app.zip --repo owner/repo\n\n"
      "  # With a label (not supported by the service's API yet)\n"
      "  $ qv release upload v1.0.0 app.zip -R owner/repo --label \"Linux build\"\n\n"
      "  # Output as JSON\n"
      "  $ qv release upload v1.0.0 app.zip -R owner/repo --json";
  cmd->args = cli::minimumArgs(2);
  cmd->bindArg(&o->tagName);
  cmd->bindRestArgs(&o->files);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addString(&o->label, "label", 'l', "", "Asset label");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::release
