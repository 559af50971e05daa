/*
 * Answers a shell's completion request and generates the shell scripts that send such requests.
 * respondToCompletion splits the typed words into the command they reach and the words left over,
 * chooses one source of candidates from that context, and writes the candidates followed by a
 * directive line. The script functions return shell code that calls the program back through
 * kCompleteRequestCommand and takes that reply apart, so the reply format and the scripts have to
 * change together. addCompletionCommand hangs the generators below the root.
 */
#include "cli/completion.h"

#include <fmt/format.h>

#include "term/iostreams.h"

namespace qv::cli {
namespace {

// One line of the answer. An empty description leaves out the tab as well.
struct Candidate {
  std::string value;
  std::string description;
};

// Offers long names only. `partial` includes its dashes, so "-" matches each visible flag, while
// "-v" matches none. Flags are sorted by name within the command's own and persistent sets;
// inherited ones follow in the order inheritedFlags gives.
void addFlagCandidates(const Command& cmd, std::string_view partial, std::vector<Candidate>& out) {
  auto consider = [&](const Flag* f) {
    if (f->hidden()) return;
    std::string word = "--" + f->name();
    if (word.starts_with(partial)) out.push_back({word, f->usage()});
  };
  for (const Flag* f : cmd.flags().sorted()) consider(f);
  for (const Flag* f : cmd.persistentFlags().sorted()) consider(f);
  for (const Flag* f : cmd.inheritedFlags()) consider(f);
}

// `prefix` is put back before each match because the candidate stands for the whole word: for
// "--output=js" the prefix is "--output=", the partial is "js", and the value json comes out as
// "--output=json". A flag without enum values adds nothing.
void addEnumCandidates(const Flag& f, std::string_view prefix, std::string_view partial,
                       std::vector<Candidate>& out) {
  if (const auto* values = f.enumValues())
    for (const auto& v : *values)
      if (v.starts_with(partial)) out.push_back({std::string(prefix) + v, ""});
}

// The flag whose value the word after `word` is, or nullptr.
const Flag* flagAwaitingValue(const Command& cmd, std::string_view word) {
  if (word.starts_with("--")) {
    // "--name=value" already carries its value, so the next word is a fresh one.
    if (word.find('=') != std::string_view::npos) return nullptr;
    const Flag* f = cmd.findFlag(word.substr(2));
    return f && f->takesValue() ? f : nullptr;
  }
  // In a group of short flags the last letter decides: after "-vo" it is o that may take the next
  // word. A lone "-" is too short to be a flag.
  if (word.size() >= 2 && word[0] == '-') {
    const Flag* f = cmd.findShorthand(word.back());
    return f && f->takesValue() ? f : nullptr;
  }
  return nullptr;
}

// Builds one shell's subcommand. Its texts take the program name from `parent`, because the new
// command has no parent until the add at the end.
Status scriptCommand(Command& parent, std::string shell, std::string (*make)(std::string_view)) {
  auto cmd = std::make_unique<Command>(shell, fmt::format("Generate the autocompletion script for {}", shell));
  cmd->longText = fmt::format(
      "Generate the autocompletion script for {0}.\n\n"
      "Load it in the current shell session, for example:\n\n  source <({1} completion {0})\n",
      shell, parent.root().name());
  // fish and powershell load a script through a pipe, so their text replaces the "source <(...)"
  // form set above.
  if (shell == "fish") cmd->longText = fmt::format("Generate the autocompletion script for fish.\n\n  {0} completion fish | source\n", parent.root().name());
  if (shell == "powershell") cmd->longText = fmt::format("Generate the autocompletion script for powershell.\n\n  {0} completion powershell | Out-String | Invoke-Expression\n", parent.root().name());
  cmd->args = noArgs();
  // Captures just the function pointer, which stays valid after this function returns; the program
  // name is read from the tree at run time.
  cmd->run = [make](Command& self, const Args&) -> Status {
    self.out().write(make(self.root().name()));
    return {};
  };
  parent.add(std::move(cmd));
  return {};
}

}  // namespace

void addCompletionCommand(Command& root) {
  // Makes a repeated call harmless, and keeps a command of that name which the root already has.
  if (root.child("completion")) return;
  auto completion = std::make_unique<Command>("completion", "Generate the autocompletion script for the specified shell");
  completion->longText = fmt::format(
      "Generate the autocompletion script for {} for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.",
      root.name());
  // Every run adds the command; only a run that reaches it builds the shells'.
  root.add(std::move(completion)).addLazily([](Command& c) {
    (void)scriptCommand(c, "bash", bashCompletionScript);
    (void)scriptCommand(c, "zsh", zshCompletionScript);
    (void)scriptCommand(c, "fish", fishCompletionScript);
    (void)scriptCommand(c, "powershell", powershellCompletionScript);
  });
}

// The last word is the one being completed and is empty when the cursor follows a blank. For
// {"completion", "ba"}, locate gets {"completion"} and the partial is "ba"; the answer is "bash",
// a tab and its summary, then ":4".
Status respondToCompletion(Command& root, const Args& words) {
  Args before = words;
  std::string partial;
  if (!before.empty()) {
    partial = before.back();
    before.pop_back();
  }
  auto [cmd, rest] = locate(root, before);
  // Done before flags are looked at, so that --help is among the candidates.
  cmd->ensureHelpFlag();
  std::vector<Candidate> out;
  int directive = kCompleteNoFiles;

  // Only the word directly before the partial can be a flag still waiting for its value.
  const Flag* pending = rest.empty() ? nullptr : flagAwaitingValue(*cmd, rest.back());
  // A word right after "--" is an argument even if it looks like a flag, so it claims no value.
  if (pending && !(rest.size() >= 2 && rest[rest.size() - 2] == "--")) {
    // The value is a word of its own here, hence the empty prefix. Without enum values the shell
    // may offer files.
    if (pending->enumValues()) addEnumCandidates(*pending, "", partial, out);
    else directive = kCompleteDefault;
  } else if (partial.starts_with("--") && partial.find('=') != std::string::npos) {
    // For "--output=js", eq is 8: the name is the 6 characters after the dashes, and the prefix is
    // the first 9, "=" included. An unknown flag, or one without enum values, yields no candidates
    // and no files.
    size_t eq = partial.find('=');
    if (const Flag* f = cmd->findFlag(std::string_view(partial).substr(2, eq - 2)); f && f->enumValues())
      addEnumCandidates(*f, std::string_view(partial).substr(0, eq + 1), std::string_view(partial).substr(eq + 1), out);
  } else if (partial.starts_with("-")) {
    addFlagCandidates(*cmd, partial, out);
  } else {
    // A leftover word without a leading dash, an empty one included, means the place for a
    // subcommand name has passed.
    bool hasPositional = false;
    for (const auto& r : rest)
      if (r.empty() || r[0] != '-') hasPositional = true;
    const ExternalCommands& external = root.externalCommands();
    if (cmd->hasSubcommands() && !hasPositional) {
      for (const auto& c : cmd->commands())
        if (!c->hidden && c->name().starts_with(partial)) out.push_back({c->name(), c->shortText});
      // Extensions can be named only by the root's first word, so deeper groups don't list them.
      if (cmd == &root && external.names) {
        for (const auto& n : external.names())
          if (n.starts_with(partial)) out.push_back({n, "Extension"});
      }
    } else if (cmd->run || (cmd == &root && external.names)) {
      // An extension's own arguments are unknown here: let the shell offer files.
      directive = kCompleteDefault;
    }
  }

  std::string text;
  for (const auto& c : out) {
    text += c.value;
    if (!c.description.empty()) text += "\t" + c.description;
    text += "\n";
  }
  // The directive comes last and is written even when there are no candidates. The bash and zsh
  // scripts cut at the last colon, so colons in descriptions do no harm.
  text += fmt::format(":{}\n", directive);
  root.out().write(text);
  return {};
}

// The script rebuilds the words from COMP_LINE up to the cursor, since bash may split COMP_WORDS
// at "=", and adds an empty word after a trailing blank. Descriptions are dropped at the tab.
// Files are offered only when there are no candidates and the directive is 0.
std::string bashCompletionScript(std::string_view prog) {
  // In these templates fmt reads {0} as the program name and {1} as the request command; a brace
  // meant for the shell has to be doubled, or formatting breaks.
  return fmt::format(R"SCRIPT(# bash completion for {0}                                   -*- shell-script -*-
# Candidates come from the program itself: {0} {1} <words...> <current word>.

__{0}_complete()
{{
    local line=${{COMP_LINE:0:COMP_POINT}}
    local -a words
    read -r -a words <<< "$line"
    if [[ "$line" =~ [[:space:]]$ ]]; then
        words+=("")
    fi
    local cur=${{words[${{#words[@]}}-1]}}
    local out
    out=$("${{words[0]}}" {1} "${{words[@]:1}}" 2>/dev/null) || return
    local directive=${{out##*:}}
    out=${{out%:*}}

    local -a candidates=()
    local entry
    while IFS= read -r entry; do
        [[ -n "$entry" ]] && candidates+=("${{entry%%$'\t'*}}")
    done <<< "$out"

    # With "=" in COMP_WORDBREAKS bash replaces only what follows the "=".
    if [[ "$cur" == *=* && "$COMP_WORDBREAKS" == *"="* ]]; then
        local i
        for i in "${{!candidates[@]}}"; do
            candidates[$i]=${{candidates[$i]#*=}}
        done
    fi

    COMPREPLY=("${{candidates[@]}}")
    if [[ ${{#COMPREPLY[@]}} -eq 0 && "$directive" == 0 ]]; then
        compopt -o default 2>/dev/null
    fi
}}

complete -o nosort -F __{0}_complete {0} 2>/dev/null || complete -F __{0}_complete {0}
)SCRIPT",
                     prog, kCompleteRequestCommand);
}

// _describe separates value and description at a colon, so colons inside values are escaped first.
// The closing test lets the same text work both ways: autoloaded as a completion function it runs
// at once, while sourced it registers itself with compdef.
std::string zshCompletionScript(std::string_view prog) {
  return fmt::format(R"SCRIPT(#compdef {0}
# zsh completion for {0}; candidates come from: {0} {1} <words...> <current word>.

_{0}() {{
    local -a args candidates
    local out directive line
    args=("${{(@)words[2,$CURRENT]}}")
    out=$("${{words[1]}}" {1} "${{args[@]}}" 2>/dev/null) || return 1
    directive=${{out##*:}}
    out=${{out%:*}}
    for line in "${{(@f)out}}"; do
        [[ -n "$line" ]] || continue
        if [[ "$line" == *$'\t'* ]]; then
            candidates+=("${{${{line%%$'\t'*}}//:/\\:}}:${{line#*$'\t'}}")
        else
            candidates+=("${{line//:/\\:}}")
        fi
    done
    if (( ${{#candidates}} )); then
        _describe -t {0}-candidates '{0}' candidates
    elif [[ "$directive" == 0 ]]; then
        _files
    fi
}}

if [[ "$funcstack[1]" == "_{0}" ]]; then
    _{0} "$@"
else
    compdef _{0} {0}
fi
)SCRIPT",
                     prog, kCompleteRequestCommand);
}

// fish splits command output into lines, so the last element is the directive and those before it
// are candidates, whose tab-separated descriptions fish understands itself. The -f option turns
// off file names, which is why the script asks for paths explicitly when only a 0 directive came
// back.
std::string fishCompletionScript(std::string_view prog) {
  return fmt::format(R"SCRIPT(# fish completion for {0}; candidates come from: {0} {1} <words...> <current word>.

function __{0}_candidates
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l out ({0} {1} $tokens[2..-1] "$current" 2>/dev/null)
    or return
    for line in $out[1..-2]
        echo $line
    end
    set -l directive (string replace ':' '' -- $out[-1])
    if test "$directive" = 0 -a (count $out) -le 1
        __fish_complete_path "$current"
    end
end

complete -c {0} -f -a '(__{0}_candidates)'
)SCRIPT",
                     prog, kCompleteRequestCommand);
}

// Skips the directive line, so this script never asks for files itself. A candidate without a
// description repeats its value as the tooltip, because CompletionResult refuses an empty one.
std::string powershellCompletionScript(std::string_view prog) {
  return fmt::format(R"SCRIPT(# powershell completion for {0}; candidates come from: {0} {1} <words...> <current word>.

Register-ArgumentCompleter -CommandName '{0}' -Native -ScriptBlock {{
    param($WordToComplete, $CommandAst, $CursorPosition)
    $elements = $CommandAst.CommandElements | ForEach-Object {{ $_.ToString() }}
    $arguments = @()
    if ($elements.Count -gt 1) {{ $arguments = $elements[1..($elements.Count - 1)] }}
    if ($WordToComplete -eq '') {{ $arguments += '' }}
    $out = & '{0}' {1} @arguments 2>$null
    if (-not $out) {{ return }}
    foreach ($line in $out) {{
        if ($line -like ':*') {{ continue }}
        $parts = $line -split "`t", 2
        $value = $parts[0]
        $description = if ($parts.Count -gt 1) {{ $parts[1] }} else {{ $value }}
        [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $description)
    }}
}}
)SCRIPT",
                     prog, kCompleteRequestCommand);
}

}  // namespace qv::cli
