#pragma once
// The shared output flags and the one JSON writer every command uses.
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/json_text.h"
#include "core/result.h"
#include "term/iostreams.h"

namespace qv::cmdutil {

void setFlagEnum(cli::Command& cmd, std::string_view flag, std::vector<std::string> values);
void addFormatFlag(cli::Command& cmd, std::string* target);
void addTimeFormatFlag(cli::Command& cmd, std::string* target);
void addTemplateFlag(cli::Command& cmd, std::string* target);
void addJSONFlag(cli::Command& cmd, bool* target);
// -R/--repo owner/repo.
void addRepoFlag(cli::Command& cmd, std::string* target);

// Writes the value indented, HTML-safe, with one trailing newline, in one write.
Status writeJSON(OutStream& out, const Json& value);
// Flushes JSON text already written to `out`; a failed write is the error.
Status flushJSON(OutStream& out);

}  // namespace qv::cmdutil
