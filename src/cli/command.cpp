/*
 * Resolves the words of a command line against a tree of commands and runs the one they name.
 * execute drives it: locate walks down the tree and hands back the leftover words in order,
 * parseFlags stores the flag values and returns the positional arguments. Then the argument rule,
 * the required flags, the argument binders and the checks each get a chance to stop the call
 * before the command's own run function. Parents own their children and may build them only at the
 * first lookup; flags and output streams are searched from a command up towards the root.
 */
#include "cli/command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "cli/completion.h"
#include "core/strings.h"
#include "term/iostreams.h"

namespace qv::cli {

// Rules see positional arguments only: execute applies them after parseFlags has taken out flags
// and their values.
ArgsRule noArgs() {
  return [](const Command& cmd, const Args& args) -> Status {
    if (!args.empty()) return Error::usage(fmt::format("unknown command \"{}\" for \"{}\"", args[0], cmd.path()));
    return {};
  };
}

ArgsRule exactArgs(int n) {
  return [n](const Command&, const Args& args) -> Status {
    if (static_cast<int>(args.size()) != n)
      return Error::usage(fmt::format("accepts {} arg(s), received {}", n, args.size()));
    return {};
  };
}

ArgsRule maximumArgs(int n) {
  return [n](const Command&, const Args& args) -> Status {
    if (static_cast<int>(args.size()) > n)
      return Error::usage(fmt::format("accepts at most {} arg(s), received {}", n, args.size()));
    return {};
  };
}

ArgsRule minimumArgs(int n) {
  return [n](const Command&, const Args& args) -> Status {
    if (static_cast<int>(args.size()) < n)
      return Error::usage(fmt::format("requires at least {} arg(s), only received {}", n, args.size()));
    return {};
  };
}

// Both ends are inclusive.
ArgsRule rangeArgs(int min, int max) {
  return [min, max](const Command&, const Args& args) -> Status {
    int n = static_cast<int>(args.size());
    if (n < min || n > max)
      return Error::usage(fmt::format("accepts between {} and {} arg(s), received {}", min, max, n));
    return {};
  };
}

ArgsRule arbitraryArgs() {
  return [](const Command&, const Args&) -> Status { return {}; };
}

// The first word of the usage line: "view <tag>" gives "view".
std::string Command::name() const {
  size_t end = use.find(' ');
  return end == std::string::npos ? use : use.substr(0, end);
}

std::string Command::path() const {
  if (!parent_) return name();
  return parent_->path() + " " + name();
}

Command& Command::root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

const Command& Command::root() const {
  const Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

bool Command::hasName(std::string_view word) const {
  if (name() == word) return true;
  return std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

// Keeps children sorted by name; an equal name goes after the existing one, so lookup finds the
// earlier child first. The returned reference survives later additions, since the vector moves
// only the owning pointers.
Command& Command::add(std::unique_ptr<Command> child) {
  child->parent_ = this;
  auto pos = std::upper_bound(children_.begin(), children_.end(), child->name(),
                              [](const std::string& n, const std::unique_ptr<Command>& c) { return n < c->name(); });
  return **children_.insert(pos, std::move(child));
}

// Builds lazily made children once. The maker is moved aside before it is called, so a lookup made
// while it runs returns here at once instead of starting it again.
void Command::materialize() const {
  if (!pendingChildren_) return;
  madeBy_ = std::move(pendingChildren_);
  // A moved-from std::function has an unspecified state; the reset is what marks the children as
  // made.
  pendingChildren_ = nullptr;
  // Adding children is not a visible change of this command.
  madeBy_(const_cast<Command&>(*this));
}

// Undoes materialize: the children are destroyed and the maker is put back, so the next lookup
// builds fresh ones. Pointers and references to the old children dangle afterwards. Without a
// maker that has run, nothing happens.
void Command::releaseLazyChildren() const {
  if (!madeBy_) return;
  const_cast<Command&>(*this).children_.clear();
  pendingChildren_ = std::move(madeBy_);
  madeBy_ = nullptr;
}

Command* Command::child(std::string_view word) const {
  materialize();
  for (const auto& c : children_)
    if (c->hasName(word)) return c.get();
  return nullptr;
}

// Keys stay unique: a second call with the same key replaces the value in place.
void Command::setAnnotation(std::string key, std::string value) {
  for (auto& [k, v] : annotations_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  annotations_.emplace_back(std::move(key), std::move(value));
}

// An absent key and an empty value look the same to the caller.
std::string Command::annotation(std::string_view key) const {
  for (const auto& [k, v] : annotations_)
    if (k == key) return v;
  return {};
}

// The command's own flags win, then persistent flags from this command upwards, so the nearest
// definition hides one of the same name further up.
Flag* Command::findFlag(std::string_view n) const {
  if (Flag* f = flags_.lookup(n)) return f;
  for (const Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.lookup(n)) return f;
  return nullptr;
}

Flag* Command::findShorthand(char ch) const {
  if (Flag* f = flags_.lookupShorthand(ch)) return f;
  for (const Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.lookupShorthand(ch)) return f;
  return nullptr;
}

// Ancestors' persistent flags, nearest ancestor first, without those this command redefines under
// the same name.
std::vector<Flag*> Command::inheritedFlags() const {
  std::vector<Flag*> out;
  for (const Command* c = parent_; c; c = c->parent_)
    for (Flag* f : c->persistent_.sorted())
      if (!flags_.lookup(f->name()) && !persistent_.lookup(f->name())) out.push_back(f);
  return out;
}

bool Command::flagChanged(std::string_view n) const {
  Flag* f = findFlag(n);
  return f && f->changed();
}

// The flag must be defined before this call; a wrong name ends the program. An inherited flag can
// be marked too, and as the flag object is shared, the mark then holds for the other commands that
// see it.
void Command::markFlagRequired(std::string_view n) {
  Flag* f = findFlag(n);
  if (!f) {
    std::fprintf(stderr, "failed to mark flag \"%.*s\" required: no such flag\n", static_cast<int>(n.size()), n.data());
    std::abort();
  }
  f->setAnnotation(kRequiredAnnotation, {"true"});
}

// Unlike markFlagRequired, this looks only among the command's own non-persistent flags.
void Command::setFlagEnum(std::string_view n, std::vector<std::string> values) {
  Flag* f = flags_.lookup(n);
  if (!f) {
    std::fprintf(stderr, "failed to annotate flag \"%.*s\": no such flag defined\n", static_cast<int>(n.size()), n.data());
    std::abort();
  }
  f->setAnnotation(kEnumAnnotation, std::move(values));
}

OutStream& Command::out() const {
  for (const Command* c = this; c; c = c->parent_)
    if (c->out_) return *c->out_;
  static FdOutStream fallback(1, false);
  return fallback;
}

// Does nothing when a "help" flag is already visible, so repeated calls are harmless. If "h" is
// taken, help exists in its long form only.
void Command::ensureHelpFlag() {
  if (findFlag("help")) return;
  char shorthand = findShorthand('h') ? '\0' : 'h';
  flags_.addBool(&helpRequested_, "help", shorthand, false, "help for " + name());
}

namespace {

// Whether a flag word consumes the next argument as its value.
bool consumesNext(const Command& cmd, std::string_view word) {
  if (word.starts_with("--")) {
    if (word.find('=') != std::string_view::npos) return false;
    Flag* f = cmd.findFlag(word.substr(2));
    return f && f->takesValue();
  }
  if (word.size() < 2) return false;
  // In a group of shorthands only the last one may take the next word.
  for (size_t i = 1; i < word.size(); ++i) {
    // With a switch v and a valued flag o, "-vo" takes the next word, while "-ov" already carries
    // the value "v".
    Flag* f = cmd.findShorthand(word[i]);
    if (!f) return false;
    if (f->takesValue()) return i == word.size() - 1;
    if (i + 1 < word.size() && word[i + 1] == '=') return false;
  }
  return false;
}

// Levenshtein distance with two rows: prev holds the costs for the first i-1 characters of a, cur
// those for i. Swapped neighbours cost 2, so "stauts" is 2 away from "status".
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace

Error unknownCommandError(const Command& cmd, std::string_view word) {
  std::string msg = fmt::format("unknown command \"{}\" for \"{}\"", word, cmd.path());
  std::vector<std::string> suggestions;
  std::string typed = strings::toLower(word);
  for (const auto& c : cmd.commands()) {
    if (c->hidden) continue;
    std::string n = strings::toLower(c->name());
    // A distance of 2 covers small typos, the prefix test covers unfinished words. Empty input is
    // kept out of the prefix test, since it begins every name.
    if (editDistance(typed, n) <= 2 || (!typed.empty() && n.starts_with(typed))) suggestions.push_back(c->name());
  }
  if (!suggestions.empty()) {
    msg += "\n\nDid you mean this?\n";
    for (const auto& s : suggestions) msg += "\t" + s + "\n";
  }
  return Error::usage(std::move(msg));
}

// Finds the deepest command the words lead to. Flags may stand between command names; they stay in
// the returned rest, along with their values, for parseFlags to read later.
std::pair<Command*, Args> locate(Command& root, const Args& args) {
  Command* cmd = &root;
  Args rest;
  size_t i = 0;
  bool descending = true;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The "--" itself is kept, because parseFlags needs it to know where flags end.
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      return {cmd, rest};
    }
    if (a.size() > 1 && a[0] == '-') {
      rest.push_back(a);
      // The value travels with its flag, so it is not mistaken for a subcommand: if -o takes a
      // value, "-o list view" descends into "view", not "list".
      if (consumesNext(*cmd, a) && i + 1 < args.size()) rest.push_back(args[++i]);
      continue;
    }
    if (descending) {
      if (Command* c = cmd->child(a)) {
        cmd = c;
        continue;
      }
      // After the first word that names no child, later words are arguments even if they match a
      // subcommand.
      descending = false;
    }
    rest.push_back(a);
  }
  return {cmd, rest};
}

Result<Command*> findCommand(Command& root, const Args& words) {
  auto [cmd, rest] = locate(root, words);
  // Only a plain word left over at the root is an error; leftovers below it are ignored and the
  // deepest match is returned.
  if (cmd == &root && !rest.empty() && root.hasSubcommands()) {
    for (const auto& w : rest)
      if (w.empty() || w[0] != '-') return unknownCommandError(root, w);
  }
  return cmd;
}

// Flags are set as they are met, so an error leaves the earlier ones already stored, and a
// repeated flag is set once per occurrence.
Result<Args> parseFlags(Command& cmd, const Args& args) {
  Args positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // A lone "-" is a positional argument, as is an empty word.
    if (a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a[1] == '-') {
      std::string_view body = std::string_view(a).substr(2);
      // Splits at the first "=" only: "--filter=a=b" gives the value "a=b", and "--filter=" an
      // empty one.
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Flag* f = cmd.findFlag(name);
      if (!f) return Error::usage(fmt::format("unknown flag: --{}", name));
      if (eq != std::string_view::npos) {
        if (auto st = f->set(body.substr(eq + 1)); !st) return st.error();
      } else if (!f->takesValue()) {
        // A switch does not take the next word: in "--draft false" the word "false" stays
        // positional; "--draft=false" is the way to pass it.
        if (auto st = f->set("true"); !st) return st.error();
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even when it starts with "-".
        if (auto st = f->set(args[++i]); !st) return st.error();
      } else {
        return Error::make(fmt::format("flag needs an argument: --{}", name));
      }
      continue;
    }
    std::string_view group = std::string_view(a).substr(1);
    // Switches in a group are set one by one until a valued flag claims the remainder: "-vofile"
    // sets v, then gives o the value "file".
    for (size_t j = 0; j < group.size(); ++j) {
      Flag* f = cmd.findShorthand(group[j]);
      if (!f) return Error::usage(fmt::format("unknown shorthand flag: '{}' in {}", group[j], a));
      std::string_view after = group.substr(j + 1);
      if (!f->takesValue()) {
        if (after.starts_with("=")) {
          if (auto st = f->set(after.substr(1)); !st) return st.error();
          break;
        }
        if (auto st = f->set("true"); !st) return st.error();
        continue;
      }
      if (!after.empty()) {
        // One "=" is dropped, so "-ofile" and "-o=file" mean the same.
        if (after.starts_with("=")) after.remove_prefix(1);
        if (auto st = f->set(after); !st) return st.error();
      } else if (i + 1 < args.size()) {
        if (auto st = f->set(args[++i]); !st) return st.error();
      } else {
        return Error::make(fmt::format("flag needs an argument: '{}' in {}", group[j], a));
      }
      break;
    }
  }
  return positional;
}

namespace {

// Gathers every missing flag first, so one message names them all.
Status checkRequiredFlags(const Command& cmd) {
  std::vector<std::string> missing;
  auto collect = [&](const std::vector<Flag*>& flags) {
    for (Flag* f : flags)
      if (f->required() && !f->changed()) missing.push_back("\"" + f->name() + "\"");
  };
  collect(cmd.flags().sorted());
  collect(cmd.persistentFlags().sorted());
  collect(cmd.inheritedFlags());
  if (missing.empty()) return {};
  std::string list;
  for (size_t i = 0; i < missing.size(); ++i) list += (i ? ", " : "") + missing[i];
  return Error::usage(fmt::format("required flag(s) {} not set", list));
}

}  // namespace

// Binders match arguments by position, so the order of the bind calls is the order of the
// arguments. The target is written during execute and must still exist then.
void Command::bindArg(std::string* target) {
  argBinders_.push_back([target](const std::string& arg) -> Status {
    *target = arg;
    return {};
  });
}

namespace {

template <class Int>
std::function<Status(const std::string&)> intBinder(Int* target, std::string invalidText) {
  return [target, invalidText = std::move(invalidText)](const std::string& arg) -> Status {
    int64_t n = 0;
    // Parsing against the limits of Int makes the narrowing cast below lossless; a number outside
    // them fails with the caller's text and leaves the target unchanged.
    if (parseInteger(arg, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), n) != IntParse::Ok)
      return Error::cli(ExitCode::Usage, fmt::format("{}: {}", invalidText, arg));
    *target = static_cast<Int>(n);
    return {};
  };
}

}  // namespace

void Command::bindIntArg(int* target, std::string invalidText) {
  argBinders_.push_back(intBinder(target, std::move(invalidText)));
}

void Command::bindIntArg(int64_t* target, std::string invalidText) {
  argBinders_.push_back(intBinder(target, std::move(invalidText)));
}

Status execute(Command& root, const Args& args) {
  // The move empties helpCommand_, so a later call skips this step. A child that already answers
  // to that name is kept instead.
  if (root.helpCommand_ && !root.child(root.helpCommand_->name())) root.add(std::move(root.helpCommand_));
  addCompletionCommand(root);
  // Handled before any flag parsing, so the unfinished line being completed is not rejected as a
  // usage error here.
  if (!args.empty() && args[0] == kCompleteRequestCommand) {
    return respondToCompletion(root, Args(args.begin() + 1, args.end()));
  }
  // Built-in commands take precedence over external ones. When the external runner returns
  // nothing, normal resolution goes on and deals with the word.
  if (!args.empty() && root.external_.run && !args[0].starts_with("-") && !root.child(args[0])) {
    if (auto st = root.external_.run(args[0], Args(args.begin() + 1, args.end()))) return *st;
  }

  auto [cmd, rest] = locate(root, args);
  // Must come before parseFlags, which would otherwise refuse --help as unknown.
  cmd->ensureHelpFlag();
  auto positional = parseFlags(*cmd, rest);
  if (!positional) return positional.error();
  // Help is answered before the argument rule and required flags, so it works without them; a bad
  // flag on the same line still fails first.
  if (cmd->helpRequested_) {
    cmd->out().write(helpText(*cmd));
    return {};
  }
  if (!cmd->run) {
    // A group: an unknown word is an error; nothing at all shows its help.
    if (!positional->empty()) return unknownCommandError(*cmd, positional->front());
    cmd->out().write(helpText(*cmd));
    return {};
  }
  // Without a rule, a leaf command accepts any arguments, but under a command with subcommands a
  // leftover word counts as an unknown subcommand.
  if (cmd->args) {
    if (auto st = cmd->args(*cmd, *positional); !st) return st;
  } else if (cmd->hasSubcommands() && !positional->empty()) {
    return unknownCommandError(*cmd, positional->front());
  }
  if (auto st = checkRequiredFlags(*cmd); !st) return st;
  // Stops at the shorter of the two lists: targets of omitted optional arguments keep the values
  // they had.
  for (size_t i = 0; i < cmd->argBinders_.size() && i < positional->size(); ++i) {
    if (auto st = cmd->argBinders_[i]((*positional)[i]); !st) return st;
  }
  // With one binder and three arguments, the last two land here; with none left over, the target
  // is not touched.
  if (cmd->restArgs_ && positional->size() > cmd->argBinders_.size())
    cmd->restArgs_->assign(positional->begin() + static_cast<long>(cmd->argBinders_.size()), positional->end());
  // Checks run last, when flags and bound arguments hold their final values.
  for (const auto& check : cmd->checks_) {
    if (auto st = check(); !st) return st;
  }
  // The run function gets the full positional list, including arguments already bound.
  return cmd->run(*cmd, *positional);
}

}  // namespace qv::cli
