/*
 * Finds the content type of a release file, words sizes and progress for people, and cleans up
 * when a transfer is interrupted. Type detection goes from the file name to its first bytes and
 * then to a mime.types text, stopping at the first answer. Progress turns byte counts into one
 * terminal line that it keeps overwriting. InterruptCleanup shares file-level globals with a
 * signal handler, since a handler gets no object to work on; that is why one instance at a time
 * may exist, and why the path is stored with the signals blocked.
 */
#include "cmd/release/transfer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <fstream>
#include <sstream>

#include "core/strings.h"
#include "core/utf8.h"
#include "term/iostreams.h"
#include "term/terminal_text.h"

namespace qv::cmd::release {
namespace {

// The extension table takes precedence over everything else.
struct ExtensionType {
  std::string_view ext;
  std::string_view type;
};
// Entries are compared whole with the result of lowerExtension, so a new one needs its leading dot
// and lower case. Only the last extension counts: "app.tar.gz" is looked up as ".gz".
constexpr std::array<ExtensionType, 19> kExtensionTypes{{
    {".gz", "application/gzip"},
    {".tgz", "application/gzip"},
    {".md", "text/plain"},
    {".txt", "text/plain"},
    {".xz", "application/x-xz"},
    {".xml", "application/xml"},
    {".yml", "application/x-yaml"},
    {".yaml", "application/x-yaml"},
    {".zip", "application/zip"},
    {".rpm", "application/x-rpm"},
    {".tar", "application/x-tar"},
    {".exe", "application/vnd.microsoft.portable-executable"},
    {".msi", "application/x-msi"},
    {".pdf", "application/pdf"},
    {".deb", "application/vnd.debian.binary-package"},
    {".dmg", "application/x-apple-diskimage"},
    {".apk", "application/vnd.android.package-archive"},
    {".bz2", "application/x-bzip2"},
    {".json", "application/json"},
}};

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr size_t kSniffLength = 512;

bool isWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

// A signature: bytes that must match under `mask` (0xFF where empty).
struct MaskedSignature {
  std::string_view pattern;
  // Either empty or as long as `pattern`, because matchesMasked indexes both with the same
  // counter.
  std::string_view mask;
  std::string_view type;
  bool skipWhitespace = false;
};

bool matchesMasked(std::string_view data, const MaskedSignature& s) {
  if (s.skipWhitespace)
    while (!data.empty() && isWhitespace(static_cast<unsigned char>(data.front()))) data.remove_prefix(1);
  if (data.size() < s.pattern.size()) return false;
  for (size_t i = 0; i < s.pattern.size(); ++i) {
    unsigned char m = s.mask.empty() ? 0xFF : static_cast<unsigned char>(s.mask[i]);
    // The mask is applied to the data alone, so a pattern byte under a 0x00 mask must itself be
    // 0x00 or the signature could never match. The four size bytes after "RIFF" are skipped this
    // way.
    if ((static_cast<unsigned char>(data[i]) & m) != static_cast<unsigned char>(s.pattern[i])) return false;
  }
  return true;
}

// An HTML tag opening the document: the name without case, then a blank or ">".
bool matchesHtmlTag(std::string_view data, std::string_view tag) {
  while (!data.empty() && isWhitespace(static_cast<unsigned char>(data.front()))) data.remove_prefix(1);
  // The extra byte is for the blank or ">" after the name. It keeps "<B" from matching "<BODY>",
  // where an "O" follows.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    char c = data[i];
    // Clearing bit 0x20 makes a lower-case letter upper case: "h" (0x68) becomes "H" (0x48). It is
    // done only where the tag has a letter, so "<", "!" and "-" must match exactly.
    if (tag[i] >= 'A' && tag[i] <= 'Z') c = static_cast<char>(c & 0xDF);
    if (c != tag[i]) return false;
  }
  char end = data[tag.size()];
  return end == ' ' || end == '>';
}

// The ISO base media file with an "mp4" brand.
bool matchesMp4(std::string_view data) {
  if (data.size() < 12) return false;
  // The box length is big-endian. Each byte goes through uint8_t first, as a plain char above 0x7F
  // could be sign-extended and spoil the higher bits.
  uint32_t box = (uint32_t(uint8_t(data[0])) << 24) | (uint32_t(uint8_t(data[1])) << 16) |
                 (uint32_t(uint8_t(data[2])) << 8) | uint32_t(uint8_t(data[3]));
  // The whole box has to lie within the data. The caller passes at most 512 bytes, so a longer box
  // is not recognised.
  if (data.size() < box || box % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  // Brands are four bytes each, starting at 8. With a box of 24 the offsets tried are 8, 16 and
  // 20; only three bytes are compared, so "mp41" and "mp42" both fit.
  for (size_t at = 8; at + 3 <= box; at += 4) {
    if (at == 12) continue;  // the minor version
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

constexpr std::string_view kHtmlTags[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                                          "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE",
                                          "<B", "<BODY", "<BR", "<P", "<!--"};

using namespace std::string_view_literals;

// Checked in this order; the first that fits names the type.
const MaskedSignature kSignatures[] = {
    {"<?xml"sv, {}, "text/xml; charset=utf-8"sv, true},
    {"%PDF-"sv, {}, "application/pdf"sv},
    {"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"sv},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"sv},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"sv},
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"sv},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"sv},
    {"BM"sv, {}, "image/bmp"sv},
    {"GIF87a"sv, {}, "image/gif"sv},
    {"GIF89a"sv, {}, "image/gif"sv},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"sv},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"sv},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
    {"FORM\x00\x00\x00\x00" "AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"sv},
    {"ID3"sv, {}, "audio/mpeg"sv},
    {"OggS\x00"sv, {}, "application/ogg"sv},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"sv},
    {"RIFF\x00\x00\x00\x00" "AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"sv},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"sv},
};

// Checked after the audio and video signatures.
const MaskedSignature kLaterSignatures[] = {
    {"\x1A\x45\xDF\xA3"sv, {}, "video/webm"sv},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"sv},
    {"OTTO"sv, {}, "font/otf"sv},
    {"ttcf"sv, {}, "font/collection"sv},
    {"wOFF"sv, {}, "font/woff"sv},
    {"wOF2"sv, {}, "font/woff2"sv},
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    {"PK\x03\x04"sv, {}, "application/zip"sv},
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"sv},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"sv},
    {"\x00" "asm"sv, {}, "application/wasm"sv},
};

// Bytes that never appear in text.
bool isBinaryByte(unsigned char c) {
  // Tab, line feed, form feed, carriage return and escape (0x1B) are let through, as is everything
  // from 0x20 up, so UTF-8 bytes do not count as binary.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::string lowerExtension(std::string_view name) {
  // The directory part goes first, or the dot in "v1.2/README" would be taken for the start of an
  // extension.
  size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return strings::toLower(name.substr(dot));
}

size_t terminalWidth(int fd) {
  struct winsize ws {};
  // Without a terminal, or when it reports zero columns, the width falls back to 80.
  if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string formatDuration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives "1:00" and never "0:60"; 3725
  // gives "1:02:05".
  auto s = static_cast<uint64_t>(seconds + 0.5);
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

// What the interrupt handler reads: set only with the signals held back.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Runs parallel to kInterruptSignals, as does gInterruptInstalled; a signal added there needs a
// larger size in both.
struct sigaction gInterruptSaved[3];
bool gInterruptInstalled[3];
// Room for PATH_MAX bytes and the ending zero; openTracked refuses longer paths before copying.
char gInterruptPath[PATH_MAX + 1];
volatile sig_atomic_t gInterruptTracked = 0;
volatile sig_atomic_t gInterruptEraseFd = -1;

// Only async-signal-safe calls from here on.
extern "C" void interruptCleanupHandler(int sig) {
  if (gInterruptTracked) ::unlink(gInterruptPath);
  if (gInterruptEraseFd >= 0) {
    static const char kErase[] = "\r\x1b[K";
    if (::write(gInterruptEraseFd, kErase, sizeof kErase - 1) < 0) {
      // Nothing more can be done about the line.
    }
  }
  // The signal is blocked while its handler runs, so a raise would only stay pending. With the
  // default action back and the signal unblocked, raise ends the process there.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
  ::raise(sig);
}

sigset_t interruptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

InterruptCleanup::InterruptCleanup(int eraseFd) {
  // The globals are set before any handler goes in, so an early signal finds no stale path and the
  // right descriptor.
  gInterruptTracked = 0;
  gInterruptEraseFd = eraseFd;
  struct sigaction act {};
  act.sa_handler = interruptCleanupHandler;
  sigemptyset(&act.sa_mask);
  // All three signals are blocked during the handler, so a different one cannot cut into the
  // cleanup halfway.
  for (int sig : kInterruptSignals) sigaddset(&act.sa_mask, sig);
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    // Cleared first, so the destructor leaves alone a signal that was ignored or whose handler
    // could not be set.
    gInterruptInstalled[i] = false;
    if (::sigaction(kInterruptSignals[i], nullptr, &gInterruptSaved[i]) != 0) continue;
    if (gInterruptSaved[i].sa_handler == SIG_IGN) continue;  // as nohup wants it
    gInterruptInstalled[i] = ::sigaction(kInterruptSignals[i], &act, nullptr) == 0;
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
    if (gInterruptInstalled[i]) ::sigaction(kInterruptSignals[i], &gInterruptSaved[i], nullptr);
  gInterruptTracked = 0;
  gInterruptEraseFd = -1;
}

int InterruptCleanup::openTracked(const std::string& path, int flags, unsigned mode) {
  if (path.size() > PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // A signal that arrives between creating the file and storing its path stays pending until the
  // old mask is back. By then the handler knows what to remove.
  sigset_t hold = interruptSignalSet(), before;
  ::pthread_sigmask(SIG_BLOCK, &hold, &before);
  int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  // Saved here and put back at the end, so that the caller sees the error of open itself.
  int err = errno;
  if (fd >= 0) {
    // The extra byte is the ending zero that unlink needs. A later successful call replaces the
    // path, so one file is tracked at a time; a failed open leaves the earlier one tracked.
    std::memcpy(gInterruptPath, path.c_str(), path.size() + 1);
    gInterruptTracked = 1;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return fd;
}

void InterruptCleanup::untrack() { gInterruptTracked = 0; }

std::string formatSize(uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  uint64_t div = 1024;
  int exp = 0;
  // Picks the largest unit not above the size; even the largest 64-bit value stops at exp 5, the
  // "E". The unit is settled before rounding, so 1048575 bytes print as "1024.0 KiB", not "1.0
  // MiB".
  for (uint64_t n = bytes / 1024; n >= 1024; n /= 1024) {
    div *= 1024;
    ++exp;
  }
  // Tenths of the exact quotient, rounded half to even as printf does.
  uint64_t part = bytes % div * 10;  // below 10 * 2^60: no overflow
  uint64_t tenths = bytes / div * 10 + part / div;
  uint64_t rem = part % div;
  // For 1280 bytes, tenths is 12 and rem is 512, exactly half: 12 is even and stays, giving "1.2
  // KiB". For 1792 the tie falls on 17, which goes up to "1.8 KiB".
  if (rem * 2 > div || (rem * 2 == div && tenths % 2 == 1)) ++tenths;
  return fmt::format("{}.{} {}iB", tenths / 10, tenths % 10, "KMGTPE"[exp]);
}

std::string sniffContentType(std::string_view head) {
  std::string_view data = head.substr(0, std::min(head.size(), kSniffLength));
  for (std::string_view tag : kHtmlTags)
    if (matchesHtmlTag(data, tag)) return "text/html; charset=utf-8";
  for (const auto& s : kSignatures)
    if (matchesMasked(data, s)) return std::string(s.type);
  if (matchesMp4(data)) return "video/mp4";
  for (const auto& s : kLaterSignatures)
    if (matchesMasked(data, s)) return std::string(s.type);
  // Reached when no signature fits. Empty content has no binary byte either, so it counts as text.
  for (char c : data)
    if (isBinaryByte(static_cast<unsigned char>(c))) return std::string(kOctetStream);
  return "text/plain; charset=utf-8";
}

std::string mimeTypesLookup(std::string_view fileText, std::string_view extension) {
  if (extension.empty()) return {};
  for (std::string_view line : strings::split(fileText, '\n')) {
    // Everything from "#" on is dropped, even in the middle of a line.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = strings::splitFields(line);
    // Word 0 is the type and the rest are its extensions, so a line with a type alone matches
    // nothing. The first line listing the extension wins.
    for (size_t i = 1; i < words.size(); ++i)
      if (strings::toLower(words[i]) == extension) return std::string(words[0]);
  }
  return {};
}

std::string detectContentType(std::string_view name, std::string_view head, const std::string& mimeTypesPath) {
  std::string ext = lowerExtension(name);
  for (const auto& e : kExtensionTypes)
    if (e.ext == ext) return std::string(e.type);
  std::string sniffed = sniffContentType(head);
  // Any sniffed type other than the fallback is final. A ".css" file that looks like text is
  // therefore "text/plain; charset=utf-8", whatever mime.types says.
  if (sniffed != kOctetStream) return sniffed;
  if (!ext.empty()) {
    std::ifstream in(mimeTypesPath);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      // Drops the dot, as mime.types lists bare extensions. A name ending in a dot leaves an empty
      // string, which finds nothing.
      if (std::string t = mimeTypesLookup(text.str(), ext.substr(1)); !t.empty()) return t;
    }
  }
  return std::string(kOctetStream);
}

Progress::Progress(IOStreams& io, std::string name, uint64_t total, bool enabled, Clock clock)
    : io_(io), name_(std::move(name)), total_(total), active_(enabled && io.isStderrTTY()), clock_(std::move(clock)) {
  // An empty clock would throw when called, so the steady clock is filled in before the start time
  // is taken.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  start_ = clock_();
}

std::string Progress::line(std::string_view name, uint64_t done, uint64_t total, double seconds, size_t width) {
  // A total of 0 is unknown (a source archive, say): only what came so far.
  std::string tail = total > 0 ? fmt::format("  {} / {}", formatSize(done), formatSize(total)) : "  " + formatSize(done);
  if (total > 0) tail += fmt::format("  {:>3}%", done >= total ? 100 : done * 100 / total);
  // Both must be above zero: the first divides the rate, and a zero rate would then divide the
  // time left.
  if (seconds > 0 && done > 0) {
    double rate = static_cast<double>(done) / seconds;
    tail += fmt::format("  {}/s", formatSize(static_cast<uint64_t>(rate)));
    if (total > done) tail += "  " + formatDuration(static_cast<double>(total - done) / rate) + " left";
  }
  // The name gives way when the line would wrap: a wrapped line cannot be redrawn.
  std::string shown = terminalText(name);
  // One column stays free. At width 80 a tail of 39 leaves 40 for the name; a tail that fills the
  // line leaves no room, and the name is dropped.
  size_t room = width > tail.size() + 1 ? width - tail.size() - 1 : 0;
  if (utf8::length(shown) > room) {
    size_t keep = 0, chars = 0;
    // Steps over whole UTF-8 sequences so none is split, and stops one short of `room` to leave a
    // place for the ellipsis.
    while (keep < shown.size() && chars + 1 < room) {
      keep += utf8::decode(std::string_view(shown).substr(keep)).second;
      ++chars;
    }
    shown = shown.substr(0, keep) + (room > 0 ? "…" : "");
  }
  return shown + tail;
}

void Progress::update(uint64_t done) {
  if (!active_) return;
  auto now = clock_();
  // The first call draws at once, and one that reaches a known total is drawn however soon it
  // comes, so the line can show 100%.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100) && (total_ == 0 || done < total_)) return;
  last_ = now;
  drawn_ = true;
  // Time runs from construction, so the rate is the average of the whole transfer, not the current
  // speed.
  double seconds = std::chrono::duration<double>(now - start_).count();
  OutStream& err = io_.errOut();
  // The width is asked anew each time, so a resized window is respected. The closing escape clears
  // what a longer earlier line left behind.
  err.writeRaw("\r" + line(name_, done, total_, seconds, terminalWidth(err.fd())) + "\x1b[K");
  err.flush();
}

// Gives -1 in the sense InterruptCleanup's `eraseFd` uses it: no line to erase.
int Progress::lineFd() const { return active_ ? io_.errOut().fd() : -1; }

void Progress::finish() {
  if (!drawn_) return;
  // Makes a second call, such as the destructor's after an explicit finish, write nothing.
  drawn_ = false;
  io_.errOut().writeRaw("\r\x1b[K");
  io_.errOut().flush();
}

}  // namespace qv::cmd::release
