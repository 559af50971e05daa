#pragma once
// The command tree: each command declares its texts, flags, argument rule and
// run step; execute() parses a command line and runs exactly one command.
// Failures are returned, never printed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/flag.h"
#include "core/result.h"

namespace qv {
class OutStream;
}

namespace qv::cli {

class Command;

// The help topic a command group belongs to (help, search and schema read it).
inline constexpr const char* kTopicAnnotation = "qv.topic";

using Args = std::vector<std::string>;
using ArgsRule = std::function<Status(const Command&, const Args&)>;
using RunFn = std::function<Status(Command&, const Args&)>;

// Argument-count rules.
ArgsRule noArgs();
ArgsRule exactArgs(int n);
ArgsRule maximumArgs(int n);
ArgsRule minimumArgs(int n);
ArgsRule rangeArgs(int min, int max);
ArgsRule arbitraryArgs();

// Commands outside the tree that the root's first word may name (extensions).
struct ExternalCommands {
  // Their names, for completion.
  std::function<std::vector<std::string>()> names;
  // Runs the one called `name` with the words after it; nullopt when there is none.
  std::function<std::optional<Status>(const std::string& name, const std::vector<std::string>& args)> run;
};

class Command {
 public:
  Command() = default;
  Command(std::string useLine, std::string summary) : use(std::move(useLine)), shortText(std::move(summary)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;
  std::string shortText;
  std::string longText;
  std::string example;
  std::vector<std::string> aliases;
  bool hidden = false;
  ArgsRule args;  // empty: any arguments for a leaf command
  RunFn run;      // empty: a group that shows its help

  // First word of `use`.
  std::string name() const;
  // Names from the root joined by blanks.
  std::string path() const;
  Command* parent() const { return parent_; }
  Command& root();
  const Command& root() const;
  bool hasName(std::string_view word) const;

  Command& add(std::unique_ptr<Command> child);
  // Subcommands made only when first looked at, so a run never builds the
  // commands it does not reach (each costs memory pages at start-up).
  void addLazily(std::function<void(Command&)> addChildren) { pendingChildren_ = std::move(addChildren); }
  // Drops subcommands that addLazily made, to be made again when next looked
  // at: a walk over the whole tree then holds one group's commands at a time.
  // No pointer into the dropped commands may be held.
  void releaseLazyChildren() const;
  // Subcommands sorted by name.
  const std::vector<std::unique_ptr<Command>>& commands() const {
    materialize();
    return children_;
  }
  Command* child(std::string_view nameOrAlias) const;
  bool hasSubcommands() const { return pendingChildren_ || !children_.empty(); }

  void setAnnotation(std::string key, std::string value);
  // The annotation's value, or empty text.
  std::string annotation(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& annotations() const { return annotations_; }

  FlagSet& flags() { return flags_; }
  const FlagSet& flags() const { return flags_; }
  // Flags that every subcommand inherits.
  FlagSet& persistentFlags() { return persistent_; }
  const FlagSet& persistentFlags() const { return persistent_; }
  // A local, persistent or inherited flag by long name.
  Flag* findFlag(std::string_view name) const;
  Flag* findShorthand(char c) const;
  // Inherited persistent flags of the ancestors, nearest first.
  std::vector<Flag*> inheritedFlags() const;
  // Whether the flag was given on the command line.
  bool flagChanged(std::string_view name) const;
  // Marks a declared flag as required.
  void markFlagRequired(std::string_view name);
  // Sets the qv.enum annotation on a declared flag; an unknown flag is a
  // programming error and stops the program.
  void setFlagEnum(std::string_view name, std::vector<std::string> values);

  // Consulted when the first word names no command of the root, before the
  // unknown-command error, and by completion; a built-in always wins.
  void setExternalCommands(ExternalCommands external) { external_ = std::move(external); }
  const ExternalCommands& externalCommands() const { return external_; }

  // The help command the framework attaches to the root when executing.
  void setHelpCommand(std::unique_ptr<Command> help) { helpCommand_ = std::move(help); }
  // Where help and command output go; inherited from the parent when unset.
  void setOut(OutStream* out) { out_ = out; }
  OutStream& out() const;

  // Positional arguments bound like flags: each call binds the next position,
  // stored just before the run step when that many arguments were given. A
  // number that does not parse is the usage error "<invalidText>: <argument>".
  void bindArg(std::string* target);
  void bindIntArg(int* target, std::string invalidText);
  void bindIntArg(int64_t* target, std::string invalidText);
  // The arguments after the bound positions, however many there are.
  void bindRestArgs(std::vector<std::string>* target) { restArgs_ = target; }
  // A check of the parsed flags that runs after the arguments are bound and
  // before the run step, in the order added; a shared flag set uses it to
  // refuse bad values before a command does anything.
  void addCheck(std::function<Status()> check) { checks_.push_back(std::move(check)); }

  // Adds -h/--help to the command's own flags unless it already has a help flag.
  void ensureHelpFlag();

 private:
  friend Status execute(Command& root, const Args& args);
  void materialize() const;
  std::vector<std::unique_ptr<Command>> children_;
  mutable std::function<void(Command&)> pendingChildren_;
  mutable std::function<void(Command&)> madeBy_;  // what materialize() ran
  Command* parent_ = nullptr;
  std::vector<std::pair<std::string, std::string>> annotations_;
  FlagSet flags_;
  FlagSet persistent_;
  std::unique_ptr<Command> helpCommand_;
  ExternalCommands external_;
  OutStream* out_ = nullptr;
  bool helpRequested_ = false;
  std::vector<std::function<Status(const std::string&)>> argBinders_;
  std::vector<std::string>* restArgs_ = nullptr;
  std::vector<std::function<Status()>> checks_;
};

// Looks a command path up from `root`; words after the deepest match are ignored.
// A first word that names no command is the unknown-command error.
Result<Command*> findCommand(Command& root, const Args& words);

// Parses args and runs the command they name. `args` excludes the program name.
Status execute(Command& root, const Args& args);

// The framework's help text of a command.
std::string helpText(const Command& cmd);

// The unknown-command error with suggestions for close names.
Error unknownCommandError(const Command& cmd, std::string_view word);

// Splits args into the deepest matching command and the remaining words.
std::pair<Command*, Args> locate(Command& root, const Args& args);

// Parses flags of `cmd` out of args; returns the positional arguments.
Result<Args> parseFlags(Command& cmd, const Args& args);

}  // namespace qv::cli
