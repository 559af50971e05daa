#pragma once
// Files written so that a reader never sees half of one: a temporary file
// beside the target, renamed onto it only once it is whole; and the
// directories they go in.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::files {

// The path names a directory (links followed).
bool isDirectory(const std::string& path);

// mkdir -p: each directory made gets `mode` (less the umask); one that is
// already there is left as it is. Errors read "mkdir <path>: <reason>".
Status makeDirectories(const std::string& dir, unsigned mode);
// The same with 0700, and the directory itself 0700 whatever the umask.
Status makePrivateDirectory(const std::string& dir);

class PendingFile {
 public:
  struct Options {
    unsigned mode = 0666;           // before the umask, unless `exactMode`
    bool exactMode = false;         // fchmod to `mode` whatever the umask
    bool sync = false;              // fsync the file, and the directory after the rename
    std::string suffix = ".part";   // the temporary name is ".<target name>.<random><suffix>"
    // Opens the temporary file instead of open(2) (to track it, say), and is
    // told when it is renamed or removed.
    std::function<int(const std::string& path, int flags, unsigned mode)> openFile;
    std::function<void()> released;
  };

  PendingFile(std::string target, Options options);
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file. Errors read "open <temporary path>: <reason>".
  Status open();
  // Errors read "write <temporary path>: <reason>".
  Status write(std::string_view data);
  enum class Replace { Yes, No };
  // Puts the file in place. With Replace::No a file already at the target
  // stays and the answer is false (the temporary file is removed).
  Result<bool> commit(Replace replace);
  // Removes the temporary file, if there is one.
  void discard();

 private:
  void forget();
  bool moveWithoutReplacing();

  std::string target_;
  Options options_;
  std::string tmp_;
  int fd_ = -1;
};

// Replaces `path` with `data` through a synced temporary file of mode `mode`.
// On failure the old file is untouched and the temporary file is gone.
Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0600);

}  // namespace qv::files
