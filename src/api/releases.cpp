/*
 * Builds the release requests of a repository and sends them through the client. Each function
 * first turns the repo, and the tag where there is one, into a checked path and returns early on
 * an error, so bad input sends no request. Deleting by tag and uploading an asset take two
 * requests, where the answer to the first supplies the id or the upload target for the second.
 */
#include "api/releases.h"

#include <fmt/format.h>

#include <vector>

#include "api/endpoint.h"
#include "api/url.h"
#include "core/strings.h"

namespace qv::api {
namespace {

// Gives "<repo path>/releases/<tag>", the form used for updates, uploads and downloads. getRelease
// does not use it, because its lookup goes through "/releases/tags/<tag>".
Result<std::string> taggedPath(const Repo& repo, std::string_view tag) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto seg = pathSegment(tag);
  if (!seg) return Error::wrap("invalid tag", seg.error());
  return *base + "/releases/" + *seg;
}

// Values below 1 are left out, as is the whole query for a null page. perPage 50 with page 2 gives
// "?per_page=50&page=2"; page 2 alone gives "?page=2".
std::string pageQuery(const ReleasePage* p) {
  if (!p) return {};
  std::string q;
  if (p->perPage >= 1) q = fmt::format("?per_page={}", p->perPage);
  if (p->page > 0) q += fmt::format("{}page={}", q.empty() ? "?" : "&", p->page);
  return q;
}

}  // namespace

Result<List<Release>> listReleases(Client& client, const Repo& repo, const ReleasePage* page) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restList<Release>(client, "GET", *base + "/releases" + pageQuery(page), nullptr);
}

Result<Release> getRelease(Client& client, const Repo& repo, std::string_view tag) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto seg = pathSegment(tag);
  if (!seg) return Error::wrap("invalid tag", seg.error());
  return restRecord<Release>(client, "GET", *base + "/releases/tags/" + *seg, nullptr);
}

Result<Release> getLatestRelease(Client& client, const Repo& repo) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restRecord<Release>(client, "GET", *base + "/releases/latest", nullptr);
}

Result<Release> createRelease(Client& client, const Repo& repo, const CreateReleaseOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  Json body = opts.toJson();
  return restRecord<Release>(client, "POST", *base + "/releases", &body);
}

// Addresses the release by its tag, so no id has to be looked up first.
Result<Release> updateReleaseByTagDirect(Client& client, const Repo& repo, std::string_view tag,
                                         const QuarvelUpdateReleaseOptions& opts) {
  auto path = taggedPath(repo, tag);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<Release>(client, "PATCH", *path, &body);
}

Status deleteRelease(Client& client, const Repo& repo, int64_t id) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  // A negative id is sent as 0, so -5 ends in "/releases/0".
  return client.rest("DELETE", fmt::format("{}/releases/{}", *base, id > 0 ? id : 0), nullptr,
                     static_cast<Json*>(nullptr));
}

// Deletion goes by numeric id, so the release is fetched first. If the lookup fails or its id
// cannot be read, nothing is deleted.
Status deleteReleaseByTag(Client& client, const Repo& repo, std::string_view tag) {
  auto release = getRelease(client, repo, tag);
  if (!release) return release.error();
  auto id = release->getId();
  if (!id) return id.error();
  return deleteRelease(client, repo, *id);
}

Result<AssetUploadUrl> getReleaseUploadURL(Client& client, const Repo& repo, std::string_view tag,
                                           std::string_view fileName) {
  auto path = taggedPath(repo, tag);
  if (!path) return path.error();
  // The file name is a query value here and needs queryEscape, while the tag was escaped as a path
  // segment.
  return restRecord<AssetUploadUrl>(client, "GET", *path + "/upload_url?file_name=" + queryEscape(fileName), nullptr);
}

Status uploadReleaseAssetByTag(Client& client, const Repo& repo, std::string_view tag, std::string_view fileName,
                               std::shared_ptr<const RequestBody> data, std::string_view contentType) {
  auto target = getReleaseUploadURL(client, repo, tag, fileName);
  // Only the text of the cause is kept.
  if (!target) return releaseError("failed to get upload URL: " + target.error().message());
  // A successful answer can still lack a URL, so this is checked before any data is sent.
  if (target->url.empty()) return releaseError("upload URL is empty");
  // The headers that came with the upload URL are passed along with the upload.
  HeaderList headers(target->headers.begin(), target->headers.end());
  return client.uploadToURL(target->url, fileName, std::move(data),
                            contentType.empty() ? "application/octet-stream" : contentType, headers);
}

// Matches paths such as "/o/r/archive/refs/heads/main.zip", which split into exactly seven parts,
// the first empty because of the leading slash. A further slash in the last name makes eight parts
// and gives false, as does "refs/tags".
bool isSourceArchive(const ReleaseAsset& asset) {
  auto url = parseUrl(asset.browserDownloadUrl);
  if (!url || url->scheme != "https") return false;
  std::string_view path = url->pathAndQuery;
  // Without a '?' find returns npos and substr keeps the whole path. The parts below are views, so
  // url must outlive them.
  path = path.substr(0, path.find('?'));
  std::vector<std::string_view> parts = strings::split(path, '/');
  // "", owner, repo, "archive", "refs", "heads", file
  return parts.size() == 7 && parts[0].empty() && !parts[1].empty() && !parts[2].empty() && parts[3] == "archive" &&
         parts[4] == "refs" && parts[5] == "heads" && !parts[6].empty();
}

Result<std::string> assetDownloadURL(const Client& client, const Repo& repo, std::string_view tag,
                                     const ReleaseAsset& asset) {
  // A source archive keeps its own URL; for other assets the address is built from the tag and
  // asset name.
  if (isSourceArchive(asset)) return asset.browserDownloadUrl;
  auto path = taggedPath(repo, tag);
  if (!path) return path.error();
  auto n = pathSegment(asset.name);
  if (!n) return Error::wrap("invalid asset name", n.error());
  return client.apiURL(*path + "/attach_files/" + *n + "/download");
}

}  // namespace qv::api
