#include "cmdutil/git_shown.h"

#include "git/git.h"
#include "term/iostreams.h"
#include "term/terminal_text.h"

namespace qv::cmdutil {

Status runGitShown(git::Git& g, IOStreams& io, const git::EnvMap& env, const std::vector<std::string>& args,
                   bool progress) {
  auto out = [&io](std::string_view s) {
    io.out().write(s);
    io.out().flush();
  };
  if (!progress) {
    return g.runForwarded(env, args, out, [&io](std::string_view s) {
      io.errOut().write(s);
      io.errOut().flush();
    });
  }
  // The stream's own filter would show a CR as "^M", so this one filters first
  // and the result goes out as it is.
  TerminalTextFilter filter(true);
  std::string text;
  auto show = [&] {
    if (text.empty()) return;
    io.errOut().writeRaw(text);
    io.errOut().flush();
    text.clear();
  };
  Status st = g.runForwarded(env, args, out, [&](std::string_view s) {
    filter.feed(s, text);
    show();
  });
  filter.settle(text);
  show();
  return st;
}

}  // namespace qv::cmdutil
