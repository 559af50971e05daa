/*
 * Completes unset stamps in one pass over the records. The revision has to precede the modified
 * mark, because the suffix is added only once a commit is known.
 */
#include "app/stamps.h"

#include <string_view>

namespace qv {

void applyVcsSettings(BuildStamps& s, const BuildSetting* settings) {
  if (s.version != "dev" || !settings) return;
  for (const BuildSetting* e = settings; e->key; ++e) {
    std::string_view key = e->key, value = e->value;
    if (key == "vcs.revision") {
      if (s.commit == "none") s.commit = value;
    } else if (key == "vcs.time") {
      if (s.date == "unknown") s.date = value;
    } else if (key == "vcs.modified") {
      if (value == "true" && s.commit != "none") s.commit += "-modified";
    }
  }
}

}  // namespace qv
