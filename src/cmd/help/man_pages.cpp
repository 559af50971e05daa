/*
 * Writes the manual pages for the whole command tree into a directory. writeManPages gathers the
 * date, the program's name and version and the fixed reference sections, has cli::manPages render
 * the pages from them, and saves each one as a file. The section texts are plain prose kept by
 * hand, so a change to an exit code, an environment variable or a configuration file has to be
 * made here as well.
 */
#include <fmt/format.h>

#include "cli/man_page.h"
#include "cmd/help/help.h"
#include "core/files.h"
#include "core/timestamp.h"

namespace qv::cmd {
namespace {

// The build's date (the commit time of a development build); today when the
// build recorded none.
std::string pageDate(const std::string& stamp) {
  // Checks the shape only: four digits, a dash, two digits, a dash, two digits, with anything
  // allowed after that. "2024-05-01T10:00:00Z" passes and is cut to "2024-05-01", while "unknown"
  // fails on its length. Month and day ranges are not checked, so "2024-99-99" passes too.
  auto isDate = [](std::string_view s) {
    // The length test must come first: the indexes used below reach 9, and operator[] on a
    // string_view does not check bounds.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
      if (s[i] < '0' || s[i] > '9') return false;
    return true;
  };
  if (isDate(stamp)) return stamp.substr(0, 10);
  // An RFC 3339 time starts with the date in ten characters. On this path the date depends on the
  // day the pages are made, so a stamp is needed for repeatable output.
  return Timestamp::now().rfc3339().substr(0, 10);
}

// Each section has a title, an introductory paragraph and a list of terms with their descriptions.
// Either part may be empty: EXIT STATUS has no introduction, and EXTENSIONS is prose without a
// list. A term may name several variables that share one description.
std::vector<cli::ManSection> programSections() {
  return {
      {"EXIT STATUS",
       "",
       {
           {"0", "Success."},
           {"1", "General failure: network, files, API errors not listed below, bad flag values."},
           {"2", "Usage error or invalid input: unknown command or flag, wrong arguments, HTTP 400."},
           {"3", "Not found: HTTP 404."},
           {"4", "Not authenticated or not permitted: no token, HTTP 401 or 403."},
           {"5", "Conflict: HTTP 409, or a sync that needs manual resolution."},
       }},
      {"ENVIRONMENT",
       "Environment variables take precedence over the configuration files.",
       {
           {"QV_CONFIG_DIR", "The configuration directory."},
           {"HOME", "Holds the configuration directory when QV_CONFIG_DIR is not set."},
           {"QV_TOKEN, QUARVEL_TOKEN", "Access token for the default host (quarvel.com) only, in this order."},
           {"QV_HOST", "The host the commands use; default: the stored default host, else quarvel.com."},
           {"QV_GIT_PROTOCOL", "The git protocol, https or ssh; default: the one stored at login, else https."},
           {"QV_BROWSER, BROWSER",
            "The browser --web starts: QV_BROWSER, the stored browser, then BROWSER; a command line split into "
            "words, never run through a shell. Default: xdg-open."},
           {"QV_EDITOR, EDITOR", "The editor setting; default: the stored editor, else vim."},
           {"QV_PAGER, PAGER", "The pager setting; default: the stored pager, else less. Output is not paged."},
           {"QV_TIMEOUT",
            "Overall time limit of one request, such as 45s or 2m, or whole seconds; default 30 seconds, 600 for "
            "release asset transfers."},
           {"QV_DEBUG, QV_API_DEBUG", "Any non-empty value writes the retry decisions to standard error as [api] lines."},
           {"NO_COLOR, TERM", "A non-empty NO_COLOR, or TERM set to dumb, turns colours off."},
           {"QV_TEST_DISABLE_PROMPT", "Any non-empty value suppresses every interactive question."},
           {"QUARVEL_CLI_COMMAND_NAME", "The name the program presents itself under: qv or quarvel."},
           {"QUARVEL_CLI_ALLOW_LOSSY_STDIN",
            "On Windows, any non-empty value accepts standard input whose characters a console turned into question marks."},
           {"SSL_CERT_FILE, SSL_CERT_DIR", "Certificate authorities that replace the system's for HTTPS."},
           {"HTTPS_PROXY, https_proxy, ALL_PROXY, NO_PROXY", "The proxy for requests, as libcurl reads them."},
           {"GNUTLS_NO_IMPLICIT_INIT",
            "Set to 1 while libcurl loads, unless already set: GnuTLS, which libcurl links for protocols qv never "
            "enables, then skips its own set-up. Programs qv starts see the variable as the caller left it."},
           {"PATH", "Where git, xdg-open and extensions (qv-<name>) are found; only absolute entries are searched for extensions."},
       }},
      {"FILES",
       "The configuration directory is $QV_CONFIG_DIR, else ~/.config/qv (mode 0700). Its files are written whole "
       "through a temporary file, with mode 0600, under a lock file.",
       {
           {"config.json", "Per-host settings: browser, editor, pager (see qv config)."},
           {"auth.json", "Signed-in users and their access tokens per host, the active user of each host, and the "
                         "default host."},
           {"config.json.lock, auth.json.lock", "Lock files that serialise concurrent changes."},
       }},
      {"EXTENSIONS",
       "When the first word is none of qv's own commands and an executable qv-<word> is found in an absolute "
       "directory of PATH, qv runs it in its place with the remaining arguments, QV_HOST set to the host qv would use "
       "and QV_CONFIG_DIR to its configuration directory. qv extension list shows those found.",
       {}},
  };
}

}  // namespace

// Stops at the first failure and returns it. Pages written before that stay in the directory, so a
// failed run can leave a partial set behind.
Status writeManPages(cli::Command& root, const std::string& dir, const BuildStamps& stamps) {
  // Name and version are joined by a blank, so a root named qv with version 1.4.0 gives "qv
  // 1.4.0".
  cli::ManPageInfo info{pageDate(stamps.date), fmt::format("{} {}", root.name(), stamps.version),
                        "Quarvel CLI Manual", programSections()};
  // The directory has to exist before the first page is written. Modes 0755 and 0644 let other
  // users read the pages, unlike the private modes described for the configuration files.
  if (Status st = files::makeDirectories(dir, 0755); !st) return st;
  for (const auto& page : cli::manPages(root, info)) {
    if (Status st = files::writeFileAtomic(dir + "/" + page.fileName, page.text, 0644); !st)
      return Error::wrap("failed to write manual page", st.error());
  }
  return {};
}

}  // namespace qv::cmd
