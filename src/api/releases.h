#pragma once
// Release endpoints: read, write and delete releases, and upload assets
// through the address the service hands out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/records/release.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;
struct RequestBody;

// A page of a listing; each number is sent only when set (above 0).
struct ReleasePage {
  int64_t perPage = 0;
  int64_t page = 0;
};

// Null `page`: the bare path.
Result<List<Release>> listReleases(Client& client, const Repo& repo, const ReleasePage* page);
Result<Release> getRelease(Client& client, const Repo& repo, std::string_view tag);
Result<Release> getLatestRelease(Client& client, const Repo& repo);
Result<Release> createRelease(Client& client, const Repo& repo, const CreateReleaseOptions& opts);
Result<Release> updateReleaseByTagDirect(Client& client, const Repo& repo, std::string_view tag,
                                         const QuarvelUpdateReleaseOptions& opts);
// Releases are deleted by ID; an ID of 0 or below is sent as 0.
Status deleteRelease(Client& client, const Repo& repo, int64_t id);
// Reads the release and deletes it by its ID; without an ID nothing is deleted
// and the error is kReleaseIdMissing.
Status deleteReleaseByTag(Client& client, const Repo& repo, std::string_view tag);
Result<AssetUploadUrl> getReleaseUploadURL(Client& client, const Repo& repo, std::string_view tag,
                                           std::string_view fileName);
// Asks for an upload address and PUTs `data` there (an empty content type
// is sent as application/octet-stream).
Status uploadReleaseAssetByTag(Client& client, const Repo& repo, std::string_view tag, std::string_view fileName,
                               std::shared_ptr<const RequestBody> data, std::string_view contentType);

// A source archive the service made of the tag: its download address is on the
// web host's archive path (/<owner>/<repo>/archive/refs/heads/<file>). Only the
// address tells; an uploaded asset may carry any archive-like name.
bool isSourceArchive(const ReleaseAsset& asset);

// The address an asset is downloaded from: a source archive of the web host
// as the service gave it, else the attachment on the API host.
Result<std::string> assetDownloadURL(const Client& client, const Repo& repo, std::string_view tag,
                                     const ReleaseAsset& asset);

}  // namespace qv::api
