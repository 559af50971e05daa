/*
 * Turns bytes of unknown encoding into UTF-8 by trying decodings in a fixed order: a byte-order
 * mark, then a strict UTF-8 check, then GB18030 through iconv, and last the replacement of what
 * does not decode. The readers for files and standard input first collect the whole input as raw
 * bytes, then pass it to that one decoder. On Windows the raw bytes are also compared with the
 * decoded text, to refuse input whose characters were already lost.
 */
#include "text/user_text.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/utf8.h"

namespace qv::text {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Owns one iconv descriptor and closes it on scope exit, so the early returns in decodeGB18030
// need no cleanup.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would make two owners close the same descriptor.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as the value -1 cast to iconv_t, not as null.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::string decodeUTF16(std::string_view bytes, bool bigEndian) {
  std::string out;
  // Two input bytes make at most three of UTF-8, and a four-byte surrogate pair makes four, so
  // this is an upper bound.
  out.reserve(bytes.size() * 3 / 2);
  size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[2 * i]);
    auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
  };
  for (size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      char32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    // utf8::append writes a lone surrogate as U+FFFD.
    utf8::append(out, u);
  }
  return out;
}

bool decodeGB18030(std::string_view bytes, std::string& out) {
  // Cleared before `bytes` is read, so `bytes` must not point into `out`. On failure `out` stays
  // empty.
  out.clear();
  if (bytes.empty()) return true;
  Iconv cd("UTF-8", "GB18030");
  if (!cd.ok()) return false;
  // Four-byte GB18030 sequences grow to at most four UTF-8 bytes, two-byte ones to three.
  std::string buf(bytes.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* dst = buf.data();
  size_t outLeft = buf.size();
  // A sequence cut off at the end fails here just as an illegal one does, so there is no partial
  // result.
  if (iconv(cd.get(), &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) return false;
  // Null input asks iconv to write out what it still holds back.
  if (iconv(cd.get(), nullptr, nullptr, &dst, &outLeft) == static_cast<size_t>(-1)) return false;
  buf.resize(buf.size() - outLeft);
  out = std::move(buf);
  return true;
}

std::string replaceInvalidRuns(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Marks that the previous step was invalid too: a, FF, FF, b gives a, one U+FFFD, b, while FF,
  // a, FF gives two.
  bool inRun = false;
  for (size_t i = 0; i < bytes.size();) {
    auto [cp, len] = utf8::decode(bytes.substr(i));
    if (cp == utf8::kInvalid) {
      if (!inRun) out.append(kReplacement);
      inRun = true;
    } else {
      out.append(bytes.substr(i, len));
      inRun = false;
    }
    i += len;
  }
  return out;
}

std::string decodeUserText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (bytes.starts_with(kUtf16LeBom)) return decodeUTF16(bytes.substr(2), false);
  if (bytes.starts_with(kUtf16BeBom)) return decodeUTF16(bytes.substr(2), true);
  // UTF-8 must come before GB18030, because many UTF-8 texts also parse as GB18030 pairs and would
  // turn into other characters.
  if (utf8::valid(bytes)) return std::string(bytes);
  std::string gb;
  if (decodeGB18030(bytes, gb) && utf8::valid(gb)) return gb;
  return replaceInvalidRuns(bytes);
}

Result<std::string> readFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::make(fmt::format("open {}: {}", path, std::strerror(errno)));
  std::string data;
  char buf[65536];
  for (;;) {
    // Reads until end of file without asking for a size, so pipes work. A directory opens but
    // fails here, and so gets the "read" message.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return Error::make(fmt::format("read {}: {}", path, std::strerror(err)));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Result<std::string> readTextFile(const std::string& path) {
  auto data = readFileBytes(path);
  if (!data) return data.error();
  return decodeUserText(*data);
}

Result<std::string> readTextFromFlag(InStream& in, std::string_view flagName) {
  std::string raw;
  // Cleared so that a failure which sets no errno gets the general message instead of a stale
  // reason.
  errno = 0;
  if (!in.readAll(raw)) {
    int err = errno;
    return Error::make(err ? fmt::format("read standard input: {}", std::strerror(err))
                           : std::string("read standard input: input/output error"));
  }
  std::string text = decodeUserText(raw);
#ifdef _WIN32
  const char* allow = std::getenv("QUARVEL_CLI_ALLOW_LOSSY_STDIN");
  if (isLikelyLossyPowerShellStdin(raw, text, allow ? allow : "", true))
    return newLossyPowerShellStdinError(flagName);
#else
  (void)flagName;
#endif
  return text;
}

bool hasQuestionMarkRun(std::string_view s, size_t run) {
  if (run == 0) return true;
  size_t n = 0;
  for (char c : s) {
    n = c == '?' ? n + 1 : 0;
    if (n >= run) return true;
  }
  return false;
}

bool isLikelyLossyPowerShellStdin(std::string_view raw, std::string_view decoded,
                                  std::string_view allowLossy, bool onWindows) {
  // Any non-empty value of the variable turns the check off, even "0".
  if (!allowLossy.empty() || !onWindows || raw.empty()) return false;
  // One byte from 0x80 up shows that non-ASCII text got through, so question marks beside it count
  // as meant.
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return hasQuestionMarkRun(decoded, 3);
}

Error newLossyPowerShellStdinError(std::string_view flagName) {
  std::string_view flag = flagName.empty() ? std::string_view("--body-file") : flagName;
  std::string_view command = R"(quarvel issue create -R owner/repo --title "标题")";
  std::string_view file = "body.md";
  if (flag == "--comment-file") {
    command = "quarvel pr review 1 -R owner/repo";
    file = "comment.md";
  }
  std::string text = fmt::format(
      "{}: Windows PowerShell seems to have replaced Chinese/non-ASCII stdin text with ??? before "
      "Quarvel CLI received it.\n"
      "\n"
      "Correct usage / 正确用法:\n"
      "  $OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n"
      "  \"中文正文\" | {} {} -\n"
      "\n"
      "More stable / 更稳妥:\n"
      "  Set-Content -Path {} -Value \"中文正文\" -Encoding UTF8\n"
      "  {} {} {}\n"
      "\n"
      "Use the same {} flag with the command you are running. If the literal question marks are "
      "intentional, set QUARVEL_CLI_ALLOW_LOSSY_STDIN=1.",
      kLossyStdinMessage, command, flag, file, command, flag, file, flag);
  return Error::withCause(std::move(text), Error::make(std::string(kLossyStdinMessage)));
}

bool isLossyPowerShellStdinError(const Error& err) {
  // Walks down the causes, so the error is still found after callers have wrapped it further.
  for (const Error* e = &err; e; e = e->cause())
    if (e->kind() == Error::Kind::Plain && !e->cause() && e->message() == kLossyStdinMessage)
      return true;
  return false;
}

}  // namespace qv::text
