// qv-test-service: the local test service on its own, for a shell or a script.
// Prints the export lines that point `qv` at it, then serves until it is
// killed (or, with --exit-on-stdin-close, until its standard input closes).
#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "testkit/service/service.h"

namespace {

// Runs the test service as a process of its own: it blocks the stop signals, starts the service,
// seeds a demo user and repository, prints shell export lines and then waits. Blocking has to come
// before the service is built, so that the threads started later inherit the mask and the signals
// are left for sigwait. The end of standard input is turned into a SIGTERM to the process itself,
// so both ways of stopping leave through the same point, where the service is destroyed at the end
// of its scope.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return "0123456789abcdef";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first, so 16 bytes make 32 characters. The byte must be
  // unsigned, or values from 128 up would give a negative index.
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int usage(int code) {
  // Help that was asked for goes to standard output, and a usage error goes to standard error,
  // where it does not mix with export lines a shell may be evaluating.
  std::fprintf(code ? stderr : stdout,
               "Usage: qv-test-service [--dir DIR] [--exit-on-stdin-close]\n"
               "Serves a local stand-in of the Quarvel API and prints the shell lines that point qv at it.\n"
               "  --dir DIR               keep the CA, the server certificate and the git repositories in DIR\n"
               "                          (default: a temporary directory)\n"
               "  --exit-on-stdin-close   stop when standard input reaches its end\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  bool untilStdinCloses = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A --dir without a value after it fails this test and falls through to the usage error.
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--exit-on-stdin-close") untilStdinCloses = true;
    else if (a == "-h" || a == "--help") return usage(0);
    else return usage(2);
  }

  // Signals are taken by sigwait below, so every thread started from here on blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  try {
    qv::testsvc::TestService service(dir);
    const std::string token = "qvdemo_" + randomHex(16);
    // The user comes before the seed, whose issues and comments refer to "demo".
    service.addUser("demo", token, "Demo User");
    // The milestone and issue numbers inside the seed refer to entries of the same seed, so
    // reordering its issues would move the comment to another one. A failure ends the program
    // before any export line is printed.
    if (qv::Status st = service.seed(qv::Json::parse(R"({
          "repos": [{"owner": "demo", "name": "hello-world", "description": "A first repository", "git": true}],
          "branches": [{"repo": "demo/hello-world", "name": "empty-config", "commits": [
            {"message": "Treat an empty config file as no settings", "files": {"config.c": "if (size == 0) return defaults();\n"}},
            {"message": "Test the empty config file", "files": {"config_test.c": "assert(load(\"\") == defaults());\n"}}]}],
          "labels": [{"repo": "demo/hello-world", "name": "bug", "color": "d73a4a", "description": "Something is not working"},
                     {"repo": "demo/hello-world", "name": "docs", "color": "0075ca"}],
          "milestones": [{"repo": "demo/hello-world", "title": "v1.0", "description": "First release"}],
          "issues": [{"repo": "demo/hello-world", "title": "Crash when the config file is empty", "body": "Steps: create an empty config.json, run qv.", "labels": ["bug"], "assignees": ["demo"], "milestone": 1},
                     {"repo": "demo/hello-world", "title": "Document the install steps", "labels": ["docs"]},
                     {"repo": "demo/hello-world", "title": "Old question", "state": "closed"}],
          "comments": [{"repo": "demo/hello-world", "issue": "1", "body": "I can reproduce this.", "user": "demo"}]
        })"));
        !st) {
      std::fprintf(stderr, "qv-test-service: %s\n", st.error().message().c_str());
      return 1;
    }

    std::printf("export HTTPS_PROXY=%s\n", shellQuote(service.proxyUrl()).c_str());
    std::printf("export SSL_CERT_FILE=%s\n", shellQuote(service.caFile()).c_str());
    std::printf("export QV_DEMO_TOKEN=%s\n", shellQuote(token).c_str());
    std::printf("export QV_TEST_SERVICE_CONTROL=%s\n", shellQuote(service.controlUrl()).c_str());
    // Repositories seeded with "git": true live here, as <owner>/<name>.git; git
    // reaches them with url.<this>/.insteadOf for https://quarvel.com/ and git@quarvel.com:.
    std::printf("export QV_TEST_SERVICE_GIT_ROOT=%s\n", shellQuote(service.gitRoot()).c_str());
    std::printf("# The demo user is \"demo\"; sign in with: echo \"$QV_DEMO_TOKEN\" | qv auth login --with-token\n");
    // Output to a pipe is buffered in full, and the process now blocks, so without the flush a
    // script reading the lines would wait for them.
    std::fflush(stdout);

    if (untilStdinCloses) {
      std::thread([] {
        char buf[256];
        while (true) {
          // Input is read and thrown away; only its end or a real error stops the loop, while an
          // interrupted read is tried again.
          ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
          if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        ::kill(::getpid(), SIGTERM);
      }).detach();
    }
    int sig = 0;
    // Returns once a stop signal is pending, even one that arrived before this call, since blocked
    // signals are held until they are taken.
    sigwait(&stopSignals, &sig);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv-test-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
