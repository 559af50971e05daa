#pragma once
// Extensions: executables named qv-<name> on PATH that `qv <name>` runs when
// <name> is no command of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv::cli {
class Command;
}

namespace qv::cmdutil {

inline constexpr std::string_view kExtensionPrefix = "qv-";

struct Extension {
  std::string name;  // without the prefix
  std::string path;
};

// A name an extension may have: letters, digits, '-', '_' and '.', not
// beginning with '-' or '.', so it can never name a path.
bool isExtensionName(std::string_view name);

// The executable regular file qv-<name> in the first absolute directory of
// `pathList` (a PATH value) that has one; empty and relative entries are
// skipped, so the current directory never supplies a command.
std::optional<Extension> findExtension(std::string_view pathList, std::string_view name);

// Every extension on `pathList` whose name `root` does not take, sorted by
// name; for a name found twice, the first directory wins as in findExtension.
std::vector<Extension> findExtensions(std::string_view pathList, const cli::Command& root);

// The value of PATH, or empty text.
std::string searchPath();

// Replaces this process with the extension, given `args` and the environment
// with `QV_HOST` and `QV_CONFIG_DIR` as this program resolves them. Returns
// only when that fails.
Status execExtension(const Extension& ext, const std::vector<std::string>& args);

}  // namespace qv::cmdutil
