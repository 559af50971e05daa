#pragma once
#include <map>
#include <optional>
#include <string>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "api/records/user.h"

namespace qv::api {

inline constexpr const char* kReleaseIdMissing = "release id was not returned by Quarvel API";

// The release operations' own failures; the message is the whole text.
inline Error releaseError(std::string msg) { return Error::make(std::move(msg)); }

// The release ID rule shared by Release::getId and deleting by tag: a number's
// integer part, or a text of decimal digits. Anything that does not name a
// release (absent, other text, another kind, 0 or below, out of range) is the
// release error, so nothing is ever sent for release 0.
Result<int64_t> releaseIdFrom(const Json& id);

struct ReleaseAsset {
  static constexpr const char* kTypeName = "ReleaseAsset";

  int64_t id = 0;
  std::string name{};
  std::string label{};
  std::string state{};
  std::string contentType{};
  int64_t size = 0;
  int64_t downloads = 0;
  std::string url{};
  std::string browserDownloadUrl{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Label", "label"}, s.label);
    f(FieldInfo{"State", "state"}, s.state);
    f(FieldInfo{"ContentType", "content_type"}, s.contentType);
    f(FieldInfo{"Size", "size"}, s.size);
    f(FieldInfo{"Downloads", "download_count"}, s.downloads);
    f(FieldInfo{"URL", "url"}, s.url);
    f(FieldInfo{"BrowserDownloadURL", "browser_download_url"}, s.browserDownloadUrl);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
  }
  static Result<ReleaseAsset> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(ReleaseAsset);

struct Release {
  static constexpr const char* kTypeName = "Release";

  Json id{};
  std::string tagName{};
  std::string targetCommitish{};
  std::string name{};
  std::string body{};
  bool draft = false;
  bool prerelease = false;
  std::string htmlUrl{};
  std::string assetsUrl{};
  std::string uploadUrl{};
  FlexibleTime createdAt{};
  std::optional<FlexibleTime> publishedAt{};
  std::optional<User> author{};
  List<ReleaseAsset> assets{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"TagName", "tag_name"}, s.tagName);
    f(FieldInfo{"TargetCommitish", "target_commitish"}, s.targetCommitish);
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"Draft", "draft"}, s.draft);
    f(FieldInfo{"Prerelease", "prerelease"}, s.prerelease);
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"AssetsURL", "assets_url"}, s.assetsUrl);
    f(FieldInfo{"UploadURL", "upload_url"}, s.uploadUrl);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"PublishedAt", "published_at"}, s.publishedAt);
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Assets", "assets"}, s.assets);
  }
  static Result<Release> fromJson(const Json& j);
  Json toJson() const;

  Result<int64_t> getId() const { return releaseIdFrom(id); }
};
QV_DECLARE_RECORD_CODEC(Release);

// Where and how to upload one asset.
struct AssetUploadUrl {
  static constexpr const char* kTypeName = "AssetUploadURL";

  std::string url{};
  std::map<std::string, std::string> headers{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"URL", "url"}, s.url);
    f(FieldInfo{"Headers", "headers"}, s.headers);
  }
  static Result<AssetUploadUrl> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(AssetUploadUrl);

}  // namespace qv::api
