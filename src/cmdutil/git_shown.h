#pragma once
// git's own messages, shown to the user as git writes them.
#include <string>
#include <vector>

#include "core/result.h"
#include "git/runner.h"

namespace qv {
class IOStreams;
namespace git {
class Git;
}
}  // namespace qv

namespace qv::cmdutil {

// Runs git with its standard output and error on the user's streams, piece by
// piece in the order git writes them, through the terminal filter like all
// text from outside ("remote:" lines come from the service). With `progress`,
// carriage returns on standard error pass, so git's progress lines redraw in
// place; every other control character is still shown visibly.
Status runGitShown(git::Git& g, IOStreams& io, const git::EnvMap& env, const std::vector<std::string>& args,
                   bool progress = false);

}  // namespace qv::cmdutil
