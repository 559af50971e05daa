#pragma once
// The build's stamps. The k* values and buildSettings() are generated at build time.
namespace qv {

struct BuildSetting {
  const char* key;
  const char* value;
};

extern const char* const kBuildVersion;
extern const char* const kBuildCommit;
extern const char* const kBuildDate;
// The version-control record of the build, ended by a null key; keys
// "vcs.revision", "vcs.time", "vcs.modified" in that order when present.
const BuildSetting* buildSettings();

}  // namespace qv
