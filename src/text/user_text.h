#pragma once
// Text that users hand over in files or on standard input, turned into UTF-8
// whatever editor or shell wrote it.
#include <string>
#include <string_view>

#include "core/result.h"
#include "term/iostreams.h"

namespace qv::text {

// Drops a UTF-8 byte-order mark; decodes UTF-16 with a byte-order mark;
// keeps valid UTF-8; tries GB18030; else replaces each run of invalid bytes
// by one U+FFFD. Never fails.
std::string decodeUserText(std::string_view bytes);

// UTF-16 without its byte-order mark. An odd trailing byte is dropped and an
// unpaired surrogate becomes U+FFFD.
std::string decodeUTF16(std::string_view bytes, bool bigEndian);

// The bytes decoded as GB18030, or false when they are not valid GB18030.
bool decodeGB18030(std::string_view bytes, std::string& out);

// Valid UTF-8 kept, each run of invalid bytes replaced by one U+FFFD.
std::string replaceInvalidRuns(std::string_view bytes);

// The whole file, byte for byte ("open PATH: ..." / "read PATH: ...").
Result<std::string> readFileBytes(const std::string& path);

// The whole file, decoded; a read failure is returned as it is.
Result<std::string> readTextFile(const std::string& path);

// Everything left on `in`, decoded. On Windows, pure-ASCII input holding "???"
// is refused as text PowerShell has damaged (see isLikelyLossyPowerShellStdin).
Result<std::string> readTextFromFlag(InStream& in, std::string_view flagName);

// True when `s` holds `run` question marks in a row.
bool hasQuestionMarkRun(std::string_view s, size_t run);

// The decision behind the Windows-only check, callable on every platform.
// `allowLossy` is the value of QUARVEL_CLI_ALLOW_LOSSY_STDIN.
bool isLikelyLossyPowerShellStdin(std::string_view raw, std::string_view decoded,
                                  std::string_view allowLossy, bool onWindows);

inline constexpr std::string_view kLossyStdinMessage = "lossy Windows PowerShell stdin";

// The bilingual error for damaged standard input; its cause is the plain
// error kLossyStdinMessage, which isLossyPowerShellStdinError finds.
Error newLossyPowerShellStdinError(std::string_view flagName);
bool isLossyPowerShellStdinError(const Error& err);

}  // namespace qv::text
