/*
 * Reduces a release id of uncertain JSON kind to a positive int64, with one shared error for the
 * rest, and generates the release codecs.
 */
#include "api/records/release.h"
#include "api/records/stream_decode.h"

#include <cmath>
#include <limits>

namespace qv::api {

Result<int64_t> releaseIdFrom(const Json& id) {
  int64_t value = 0;
  if (id.is_number_unsigned()) {
    // Compared as uint64, since a cast first would turn large values negative.
    if (id.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return releaseError(kReleaseIdMissing);
    value = static_cast<int64_t>(id.get<uint64_t>());
  } else if (id.is_number_integer()) {
    value = id.get<int64_t>();
  } else if (id.is_number_float()) {
    // 12.9 becomes 12, while 0.5 becomes 0 and is refused. The negated test also catches NaN.
    const double whole = std::trunc(id.get<double>());
    // 2^63 is the first double past the int64 range.
    if (!(whole >= 1 && whole < 9223372036854775808.0)) return releaseError(kReleaseIdMissing);
    value = static_cast<int64_t>(whole);
  } else if (id.is_string()) {
    const std::string& s = id.get_ref<const std::string&>();
    for (char c : s) {
      if (c < '0' || c > '9') return releaseError(kReleaseIdMissing);
      // Checked before multiplying: for digit 8 the bound is 922337203685477579.
      if (value > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return releaseError(kReleaseIdMissing);
      value = value * 10 + (c - '0');
    }
  } else {
    return releaseError(kReleaseIdMissing);
  }
  // Catches negative numbers and also empty text, which leaves value at 0.
  if (value <= 0) return releaseError(kReleaseIdMissing);
  return value;
}

QV_DEFINE_RECORD_CODEC(ReleaseAsset)
QV_DEFINE_RECORD_CODEC(Release)
QV_DEFINE_RECORD_CODEC(AssetUploadUrl)

}  // namespace qv::api
