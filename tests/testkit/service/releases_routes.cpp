// Releases: read by tag, written by tag, deleted by ID; asset upload
// addresses on the service itself and asset downloads from disk.
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "api/records/api_id.h"
#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

// Any other word, including the empty one for an absent member, leaves the flag as it is.
void applyStatus(api::Release& rel, const std::string& status) {
  if (status == "pre") rel.prerelease = true;
  if (status == "latest") rel.prerelease = false;
}

// A member of the wrong type reads as absent, so release requests get no 400 for it.
std::string textMember(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

std::string randomKey() {
  // The generator is static and seeded once, so each call continues one sequence. The key is all
  // decimal digits and needs no escaping in an address.
  static std::mt19937_64 gen{std::random_device{}()};
  return std::to_string(gen());
}

}  // namespace

void addReleaseRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)/releases", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::vector<Json> items;
    for (const auto& rel : repo->releases) items.push_back(rel.toJson());
    c.replyPage(items);
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/releases/latest", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // Takes the first match in stored order without comparing dates, so the order of the list
    // decides which release is the latest.
    for (const auto& rel : repo->releases)
      if (!rel.draft && !rel.prerelease) return c.reply(200, rel.toJson());
    c.notFound();
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/releases/tags/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Release* rel = repo->release(c.args[2]);
    if (!rel) return c.notFound();
    c.reply(200, rel->toJson());
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/releases", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::string tag = textMember(c.json, "tag_name");
    // Catches a tag that is absent, empty or not a string.
    if (tag.empty()) return c.fail(422, "tag_name is required");
    if (repo->release(tag)) return c.fail(409, "release already exists");
    // `rel` is the stored release, so the lines below complete it in place.
    api::Release& rel = c.store.addRelease(*repo, tag);
    rel.name = textMember(c.json, "name");
    rel.body = textMember(c.json, "body");
    // Set only when given, so that an omitted target keeps what addRelease put there.
    if (std::string target = textMember(c.json, "target_commitish"); !target.empty()) rel.targetCommitish = target;
    applyStatus(rel, textMember(c.json, "release_status"));
    rel.author = c.me;
    c.reply(201, rel.toJson());
  });

  r.add("PATCH", "/repos/([^/]+)/([^/]+)/releases/([^/]+)", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Release* rel = repo->release(c.args[2]);
    if (!rel) return c.notFound();
    // Name and body are replaced whole, as the real update does.
    rel->name = textMember(c.json, "name");
    rel->body = textMember(c.json, "body");
    // Unlike name and body, an omitted status keeps the present prerelease flag.
    applyStatus(*rel, textMember(c.json, "release_status"));
    c.reply(200, rel->toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/releases/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    auto& list = repo->releases;
    // IDs are compared as text in the form formatApiId gives, so the address must use that same
    // form. A tag is not looked up here.
    auto it = std::find_if(list.begin(), list.end(), [&](const api::Release& rel) {
      return api::formatApiId(rel.id) == c.args[2];
    });
    if (it == list.end()) return c.notFound();
    // The files are named after the asset IDs, which go away with the record, so they are removed
    // first. A file that is already missing does not stop the deletion.
    for (const auto& a : it->assets) ::unlink((c.store.assetRoot + "/" + std::to_string(a.id)).c_str());
    list.erase(it);
    c.noContent();
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/releases/([^/]+)/upload_url", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    if (!repo->release(c.args[2])) return c.notFound();
    std::string name = c.q("file_name");
    // The name must be a single path segment: empty names and names with a slash are refused.
    if (name.empty() || name.find('/') != std::string::npos) return c.fail(422, "file_name is invalid");
    std::string key = randomKey();
    // The key ties the later upload to this repository, tag and file name. The client gets it
    // twice, in the address and in the header.
    c.store.uploads[key] = PendingUpload{repo->repo.fullName, c.args[2], name};
    c.reply(200, Json{{"url", "https://api." + c.store.webHost + "/_uploads/" + key},
                      {"headers", {{"X-Upload-Token", key}}}});
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/releases/([^/]+)/attach_files/([^/]+)/download", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Release* rel = repo->release(c.args[2]);
    if (!rel) return c.notFound();
    for (auto& a : rel->assets) {
      // Assets with "/archive/" in their download address are passed over even if the name fits,
      // and end in the 404 unless another asset matches.
      if (a.name != c.args[3] || a.browserDownloadUrl.find("/archive/") != std::string::npos) continue;
      std::string path = c.store.assetRoot + "/" + std::to_string(a.id);
      // Opened before anything is sent, so missing bytes can still be answered with a 500. An open
      // descriptor also stays readable if the release is deleted and its file unlinked during the
      // download.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return c.fail(500, "asset bytes missing");
      // Counts downloads that were started, whether or not they finish.
      a.downloads++;
      // The content provider outlives this handler and must be copyable, so the descriptor is
      // shared and closed when the last copy goes.
      auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
      });
      c.res.status = 200;
      // Read from disk as it is sent: an asset of any size costs no memory.
      c.res.set_content_provider(static_cast<size_t>(a.size), "application/octet-stream",
                                 [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                   // One call sends at most 256 KiB and the server calls again
                                   // with a new offset: 600 KiB go out as 256, 256 and 88.
                                   char buf[256 * 1024];
                                   ssize_t n = ::pread(*file, buf, std::min(length, sizeof buf), static_cast<off_t>(offset));
                                   // Zero means the file ended before the promised size; like a
                                   // read error, it stops the transfer.
                                   if (n <= 0) return false;
                                   return sink.write(buf, static_cast<size_t>(n));
                                 });
      return;
    }
    c.notFound();
  });
}

}  // namespace qv::testsvc
