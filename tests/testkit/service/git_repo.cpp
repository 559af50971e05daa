/*
 * Runs the real git on a bare repository and turns its text output into the service's records.
 * Each operation goes through Run, which fixes the environment and turns a failed command into an
 * error naming it. Commits are built from low-level commands with a temporary index, so no
 * checkout is needed; only a rebase uses a working tree. Branches are moved as the last step, so
 * an operation that fails earlier leaves them where they were. Log and diff output is parsed by
 * readLog() and readPatch(), which depend on the exact options given to git.
 */
#include "testkit/service/git_repo.h"

#include <cstdlib>

#include "git/runner.h"
#include "testkit/testkit.h"

namespace qv::testsvc {
namespace {

// Nothing of the machine's or the user's git configuration reaches these runs.
git::EnvMap baseEnv(const Signature& who = {}) {
  // With prompts off, git fails instead of waiting for input, and the C locale keeps its messages
  // the same on every machine.
  return {{"GIT_CONFIG_NOSYSTEM", "1"},      {"GIT_CONFIG_GLOBAL", "/dev/null"},
          {"GIT_CONFIG_COUNT", "0"},         {"GIT_TERMINAL_PROMPT", "0"},
          {"GIT_AUTHOR_NAME", who.name},     {"GIT_AUTHOR_EMAIL", who.email},
          {"GIT_COMMITTER_NAME", who.name},  {"GIT_COMMITTER_EMAIL", who.email},
          {"LC_ALL", "C"}};
}

// A callable git command line with its directory and environment. An empty dir serves init and
// clone, whose target is passed as an argument.
struct Run {
  std::string dir;
  git::EnvMap env = baseEnv();
  git::OutputMode mode = git::OutputMode::Stdout;

  Result<std::string> operator()(std::vector<std::string> args) const {
    git::ProcessRunner runner;
    // Without this git writes non-ASCII paths quoted and escaped, and the path prefixes looked for
    // in readPatch() would not match.
    std::vector<std::string> full{"-c", "core.quotePath=false"};
    full.insert(full.end(), args.begin(), args.end());
    git::RunResult r = runner.run(git::Invocation{full, dir, env, mode});
    if (!r.ok()) {
      std::string what = "git";
      for (const auto& a : args) what += " " + a;
      // The text lists the caller's arguments without the "-c" pair, then the runner's message,
      // then any output.
      return Error::make(what + ": " + r.error->message() + (r.output.empty() ? "" : ": " + r.output));
    }
    return r.output;
  }
};

// Without a line break find() gives npos and the whole text is returned.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool isHex(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Keeps empty pieces in the middle but adds none after a final separator: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives an empty list.
std::vector<std::string> splitOn(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// One file of a unified diff being read.
struct FileReader {
  api::PrDiff d;
  std::vector<std::optional<api::PrDiffLine>> lines;
  int64_t add = 0, del = 0;
  // The numbers the next old and new line will get; hunkStart() resets them at each hunk.
  int64_t oldNo = 0, newNo = 0;
  bool isNew = false, isDeleted = false;

  // The side on which a line does not exist is passed as null: the old number of an added line,
  // the new number of a removed one.
  void line(const std::string& type, std::string content, Json oldLine, Json newLine) {
    api::PrDiffLine l;
    l.type = type;
    l.lineContent = std::move(content);
    l.oldLine = std::move(oldLine);
    l.newLine = std::move(newLine);
    lines.push_back(std::move(l));
  }

  // Moves the collected lines out, so it may be called only once per file.
  api::PrDiff finish(const std::string& headSha) {
    // The "diff --git" line names both sides even for an added or deleted file, so the missing
    // side is cleared here before path and type are chosen.
    if (isNew) d.oldPath.clear();
    if (isDeleted) d.newPath.clear();
    d.path = d.newPath.empty() ? d.oldPath : d.newPath;
    d.type = isNew ? "added" : isDeleted ? "deleted" : d.oldPath != d.newPath ? "renamed" : "modified";
    d.statistic = api::PrStatistic{add, del};
    d.head = api::PrDiffHead{{}, headSha, add, del};
    d.content = api::PrDiffContent{api::List<std::optional<api::PrDiffLine>>(std::move(lines))};
    return d;
  }
};

// "@@ -a,b +c,d @@": the first old and new line numbers.
void hunkStart(const std::string& header, int64_t& oldNo, int64_t& newNo) {
  // "@@ -12,3 +14,5 @@" gives 12 and 14, since atoll stops at the comma.
  size_t minus = header.find('-'), plus = header.find('+');
  oldNo = minus == std::string::npos ? 0 : std::atoll(header.c_str() + minus + 1);
  newNo = plus == std::string::npos ? 0 : std::atoll(header.c_str() + plus + 1);
}

// Reads the patch line by line in two states: file headers until the first "@@", then hunk content
// until the next "diff --git". Totals are added up as each file is closed.
api::PrFilesResponse readPatch(const std::string& patch, const std::string& headSha) {
  api::PrFilesResponse out;
  out.diffs.markPresent();
  std::optional<FileReader> f;
  bool inHunk = false;
  auto flush = [&] {
    if (!f) return;
    api::PrDiff d = f->finish(headSha);
    out.addedLines += f->add;
    out.removeLines += f->del;
    out.diffs.push_back(std::move(d));
    f.reset();
  };
  for (const auto& l : splitOn(patch, '\n')) {
    if (l.starts_with("diff --git ")) {
      flush();
      f.emplace();
      inHunk = false;
      // "diff --git a/X b/Y"; the header lines below are more exact when present.
      std::string rest = l.substr(11);
      // For "a/x.c b/x.c" mid is 5: the old path is the 3 characters from 2, the new path starts
      // at 8.
      size_t mid = rest.find(" b/");
      if (rest.starts_with("a/") && mid != std::string::npos) {
        f->d.oldPath = rest.substr(2, mid - 2);
        f->d.newPath = rest.substr(mid + 3);
      }
      continue;
    }
    if (!f) continue;
    // Headers are looked for only before the first hunk, because a removed line with the text "--
    // a/x" appears as "--- a/x" inside one. The index line "index aaa..bbb 100644" gives "bbb";
    // without a mode at the end, the rest of the line is taken.
    if (!inHunk) {
      if (l.starts_with("new file mode")) f->isNew = true;
      else if (l.starts_with("deleted file mode")) f->isDeleted = true;
      else if (l.starts_with("rename from ")) f->d.oldPath = l.substr(12);
      else if (l.starts_with("rename to ")) f->d.newPath = l.substr(10);
      else if (l.starts_with("--- a/")) f->d.oldPath = l.substr(6);
      else if (l.starts_with("+++ b/")) f->d.newPath = l.substr(6);
      else if (l.starts_with("index ")) f->d.newBlobId = l.substr(l.find("..") + 2, l.find(' ', 6) - l.find("..") - 2);
    }
    // Lines inside a hunk start with "+", "-", a blank or a backslash, so "@@" at the start can
    // only be a new hunk. The backslash line about a missing final newline fits no branch and is
    // not counted.
    if (l.starts_with("@@")) {
      inHunk = true;
      hunkStart(l, f->oldNo, f->newNo);
      f->line("match", l, nullptr, nullptr);
    } else if (!inHunk || l.empty()) {
      continue;
    } else if (l[0] == '+') {
      f->add++;
      f->line("new", l.substr(1), nullptr, f->newNo++);
    } else if (l[0] == '-') {
      f->del++;
      f->line("old", l.substr(1), f->oldNo++, nullptr);
    } else if (l[0] == ' ') {
      // A context line advances both numbers, a changed line only its own. In a hunk starting at 5
      // and 5: context is 5/5, the removed line old 6, the added line new 6, and the next context
      // 7/7.
      f->line("context", l.substr(1), f->oldNo++, f->newNo++);
    }
  }
  // No further "diff --git" line follows the last file, so it is closed here.
  flush();
  out.count = static_cast<int64_t>(out.diffs.size());
  return out;
}

}  // namespace

Status GitRepo::create(const std::string& branch, const std::string& readme) {
  if (auto r = Run{}({"init", "--quiet", "--bare", "--initial-branch=" + branch, dir_}); !r) return r.error();
  NewCommit first{"Initial commit", {{"README.md", readme}}, {}};
  // With no branch yet and an empty starting point, commit() makes a commit without a parent.
  if (auto c = commit(branch, {}, first); !c) return c.error();
  return okStatus();
}

Status GitRepo::cloneFrom(const GitRepo& source) {
  if (auto r = Run{}({"clone", "--quiet", "--bare", source.dir(), dir_}); !r) return r.error();
  return okStatus();
}

Result<std::string> GitRepo::sha(const std::string& rev) const {
  // "^{commit}" follows tags to their commit and refuses trees and blobs. "--end-of-options" keeps
  // a revision that starts with "-" from being read as an option.
  auto r = Run{dir_}({"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"});
  if (!r) return Error::make("unknown revision " + rev);
  return firstLine(*r);
}

bool GitRepo::hasBranch(const std::string& branch) const {
  // The full ref name is needed: a tag or a hash with the same text must not count as a branch.
  return !branch.empty() && sha("refs/heads/" + branch).ok();
}

Result<std::string> GitRepo::commit(const std::string& branch, const std::string& from, const NewCommit& c) const {
  testkit::TempDir tmp;
  Run run{dir_};
  // A private index, so the commit is put together without touching any index in the repository.
  run.env["GIT_INDEX_FILE"] = tmp.file("index");
  run.env["GIT_WORK_TREE"] = tmp.path();  // an empty one; removing from the index asks for a work tree
  std::string parent;
  // An existing branch is always continued from its tip; from is used only when the branch is new.
  // With neither, the commit has no parent.
  if (auto tip = sha("refs/heads/" + branch)) parent = *tip;
  else if (!from.empty()) {
    auto start = sha(from);
    if (!start) return start.error();
    parent = *start;
  }
  // Loads the parent's files into the index. Without this the new commit would contain only the
  // files listed in c.
  if (!parent.empty())
    if (auto r = run({"read-tree", parent}); !r) return r.error();

  std::vector<std::string> blobArgs{"hash-object", "-w", "--"};
  std::vector<std::string> written;  // paths, in the order of blobArgs
  std::vector<std::string> removeArgs{"update-index", "--force-remove", "--"};
  for (size_t i = 0; i < c.files.size(); ++i) {
    const FileChange& f = c.files[i];
    // A change without content is a removal; an empty string is a file of zero bytes.
    if (!f.content) {
      removeArgs.push_back(f.path);
      continue;
    }
    // Numbered names instead of the real paths, so paths with directories need no folders here.
    std::string file = tmp.file("blob" + std::to_string(i));
    testkit::writeFile(file, *f.content);
    blobArgs.push_back(file);
    written.push_back(f.path);
  }
  if (!written.empty()) {
    auto blobs = run(blobArgs);
    if (!blobs) return blobs.error();
    // hash-object prints one id per line in the order of its arguments, so ids[i] belongs to
    // written[i].
    std::vector<std::string> ids = splitOn(*blobs, '\n');
    std::vector<std::string> addArgs{"update-index", "--add"};
    for (size_t i = 0; i < written.size() && i < ids.size(); ++i) {
      addArgs.push_back("--cacheinfo");
      // Mode, id and path in one argument; the file becomes a regular, non-executable one.
      addArgs.push_back("100644," + ids[i] + "," + written[i]);
    }
    if (auto r = run(addArgs); !r) return r.error();
  }
  // The first three entries are fixed words, so more than three means there is a path to remove.
  // Removals come after additions and win when a path is in both.
  if (removeArgs.size() > 3)
    if (auto r = run(removeArgs); !r) return r.error();
  auto tree = run({"write-tree"});
  if (!tree) return tree.error();
  std::vector<std::string> commitArgs{"commit-tree", firstLine(*tree), "-m", c.message};
  // Inserted behind the tree id: commit-tree TREE -p PARENT -m MESSAGE.
  if (!parent.empty()) commitArgs.insert(commitArgs.begin() + 2, {"-p", parent});
  Run author = run;
  // Replaces the whole environment: commit-tree needs the author's identity but no index.
  author.env = baseEnv(c.author);
  auto made = author(commitArgs);
  if (!made) return made.error();
  std::string tip = firstLine(*made);
  if (Status st = setRef("refs/heads/" + branch, tip); !st) return st.error();
  return tip;
}

Status GitRepo::setRef(const std::string& ref, const std::string& sha) const {
  // No expected old value is given, so the ref is created or moved whatever it pointed to; merge()
  // passes one instead.
  if (auto r = Run{dir_}({"update-ref", ref, sha}); !r) return r.error();
  return okStatus();
}

Status GitRepo::deleteBranch(const std::string& branch) const {
  if (auto r = Run{dir_}({"update-ref", "-d", "refs/heads/" + branch}); !r) return r.error();
  return okStatus();
}

Status GitRepo::fetchBranch(const GitRepo& source, const std::string& branch, const std::string& ref) const {
  // The "+" lets the ref move even when the source branch was rewritten and the new tip does not
  // descend from the old one.
  auto r = Run{dir_}({"fetch", "--quiet", "--no-tags", source.dir(), "+refs/heads/" + branch + ":" + ref});
  if (!r) return r.error();
  return okStatus();
}

Result<std::string> GitRepo::mergeBase(const std::string& a, const std::string& b) const {
  auto r = Run{dir_}({"merge-base", a, b});
  if (!r) return r.error();
  return firstLine(*r);
}

namespace {

// Fields split by NUL, commits by RS.
constexpr const char* kLogFormat = "--format=%H%x00%an%x00%ae%x00%aI%x00%cn%x00%ce%x00%cI%x00%B%x1e";

std::vector<api::Commit> readLog(const std::string& text) {
  std::vector<api::Commit> out;
  for (std::string rec : splitOn(text, '\x1e')) {
    // git log puts a line break after each record, which ends up in front of the next one.
    if (rec.starts_with("\n")) rec.erase(0, 1);
    std::vector<std::string> f = splitOn(rec, '\0');
    // The eight fields must match kLogFormat in number and order. This also drops the empty rest
    // after the last record.
    if (f.size() < 8 || !isHex(f[0])) continue;
    std::string message = f[7];
    while (message.ends_with("\n")) message.pop_back();
    auto person = [](const std::string& name, const std::string& email, const std::string& date) {
      api::CommitAuthor a;
      a.name = name;
      a.email = email;
      // A date that cannot be read is left unset instead of losing the commit.
      if (auto t = api::FlexibleTime::fromJson(Json(date))) a.date = *t;
      return a;
    };
    api::Commit c;
    c.sha = f[0];
    c.message = message;
    c.commit = api::CommitInfo{person(f[1], f[2], f[3]), person(f[4], f[5], f[6]), message};
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Result<std::vector<api::Commit>> GitRepo::commits(const std::string& from, const std::string& to) const {
  // Commits reachable from to but not from from, oldest first.
  auto r = Run{dir_}({"log", "--reverse", kLogFormat, from + ".." + to});
  if (!r) return r.error();
  return readLog(*r);
}

Result<api::Commit> GitRepo::commitAt(const std::string& rev) const {
  // The closing "--" makes git read rev as a revision, never as a file name.
  auto r = Run{dir_}({"log", "-1", kLogFormat, rev, "--"});
  if (!r) return r.error();
  auto list = readLog(*r);
  if (list.empty()) return Error::make("no commit " + rev);
  return list.front();
}

std::string GitRepo::parentOf(const std::string& sha) const {
  // "^" is the first parent. Without one, the id of git's empty tree is returned, so a diff
  // against it shows all files as added.
  auto parent = this->sha(sha + "^");
  return parent ? *parent : std::string("4b825dc642cb6eb9a060e54bf8d69288fbee4904");
}

Result<std::string> GitRepo::run(std::vector<std::string> args) const { return Run{dir_}(std::move(args)); }


Result<std::vector<api::Commit>> GitRepo::history(const std::string& rev, const std::string& path) const {
  // Newest first, unlike commits(). An empty path gives the history of the whole repository.
  std::vector<std::string> args{"log", kLogFormat, rev, "--"};
  if (!path.empty()) args.push_back(path);
  auto r = Run{dir_}(args);
  if (!r) return r.error();
  return readLog(*r);
}

Result<std::vector<AuthorStat>> GitRepo::authorStats(const std::string& branch, const std::string& since,
                                                     const std::string& until) const {
  // The 0x1e byte in front of the author tells a commit line from the file counts that follow it.
  std::vector<std::string> args{"log", "--format=%x1e%an", "--numstat"};
  if (!since.empty()) args.push_back("--since=" + since);
  if (!until.empty()) args.push_back("--until=" + until);
  args.push_back("refs/heads/" + branch);
  args.emplace_back("--");
  auto r = Run{dir_}(args);
  if (!r) return r.error();
  std::vector<AuthorStat> out;
  AuthorStat* cur = nullptr;
  for (const std::string& line : splitOn(*r, '\n')) {
    if (line.starts_with("\x1e")) {
      std::string name = line.substr(1);
      cur = nullptr;
      for (auto& a : out)
        if (a.author == name) cur = &a;
      // emplace_back may move the vector's elements, but cur is the only pointer kept and takes
      // the new address here.
      if (!cur) cur = &out.emplace_back(AuthorStat{name});
      cur->commits++;
      continue;
    }
    std::vector<std::string> f = splitOn(line, '\t');
    // Skips blank lines and binary files, for which git prints "-" instead of counts. A line of 3,
    // 1 and a path adds 3 and 1 to the current author.
    if (!cur || f.size() < 3 || f[0] == "-") continue;
    cur->additions += std::atoll(f[0].c_str());
    cur->deletions += std::atoll(f[1].c_str());
  }
  return out;
}

Result<api::PrFilesResponse> GitRepo::diff(const std::string& from, const std::string& to) const {
  auto head = sha(to);
  if (!head) return head.error();
  // from is passed on unresolved because it may be the empty tree from parentOf(), which sha()
  // would refuse as not being a commit. "-M" reports renames, and "--full-index" gives whole blob
  // ids.
  auto r = Run{dir_}({"diff", "--no-color", "--no-ext-diff", "-M", "--full-index", from, *head});
  if (!r) return r.error();
  return readPatch(*r, *head);
}

Result<MergeOutcome> GitRepo::merge(const std::string& branch, const std::string& head, const std::string& method,
                                    const std::string& message, const Signature& by) const {
  // Read once and used throughout, so the result is built on the same tip that the final update
  // expects.
  auto base = sha("refs/heads/" + branch);
  if (!base) return base.error();
  auto tip = sha(head);
  if (!tip) return tip.error();
  Run run{dir_, baseEnv(by)};
  MergeOutcome out;

  if (method == "rebase") {
    // Replayed one by one in a throw-away working tree of this repository.
    testkit::TempDir tmp;
    const std::string tree = tmp.file("tree");
    if (auto r = run({"worktree", "add", "--quiet", "--detach", tree, *base}); !r) return r.error();
    Run inTree{tree, baseEnv(by)};
    auto picked = inTree({"cherry-pick", "--allow-empty", *base + ".." + *tip});
    // Read while the working tree exists: its HEAD is detached, so no branch would lead to the new
    // commits afterwards. The tree is then removed on success and on conflict, since the
    // repository keeps an entry for it.
    auto now = inTree({"rev-parse", "HEAD"});
    if (!picked) (void)inTree({"cherry-pick", "--abort"});
    (void)run({"worktree", "remove", "--force", tree});
    if (!picked) {
      out.conflict = true;
      return out;
    }
    if (!now) return now.error();
    out.sha = firstLine(*now);
  } else {
    auto tree = run({"merge-tree", "--write-tree", "--no-messages", *base, *tip});
    if (!tree) {
      // Exit status 1: the merge has conflicts; anything else is a failure.
      if (tree.error().message().find(": exit status 1") == std::string::npos) return tree.error();
      out.conflict = true;
      return out;
    }
    std::vector<std::string> args{"commit-tree", firstLine(*tree), "-p", *base};
    // A squash has the branch tip as its only parent. A merge adds the head as second parent, so
    // the first one stays the branch's earlier tip.
    if (method != "squash") args.insert(args.end(), {"-p", *tip});
    args.insert(args.end(), {"-m", message});
    auto made = run(args);
    if (!made) return made.error();
    out.sha = firstLine(*made);
  }
  // Given *base as the expected old value, git refuses the update if the branch has moved since it
  // was read, so no commit is lost from it.
  if (auto r = run({"update-ref", "refs/heads/" + branch, out.sha, *base}); !r) return r.error();
  return out;
}

}  // namespace qv::testsvc
