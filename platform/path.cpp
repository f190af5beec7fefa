/*
 * Maps library names, splits and joins paths on "/", and finds the running program's file by
 * reading the /proc/self/exe link. A path set by tests, kept with its mutex in a function-local
 * static, is used instead of the link while it is nonempty.
 */
#include "platform/path.h"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace tallow {

WString MapLibraryName(WStringView name) {
  WString out(name);
  // The match ignores case, so "A.DLL" becomes "A.so"; names shorter than four units stay
  // unchanged.
  if (out.size() >= 4 && AsciiLower(WStringView(out).substr(out.size() - 4)) == u".dll") {
    out.replace(out.size() - 4, 4, u".so");
  }
  return out;
}

WString FolderOfPath(WStringView path) {
  const auto separator = path.rfind(kPathSeparator);
  if (separator == WStringView::npos) return {};
  // A separator at 0 keeps the root: "/x" gives "/", not empty.
  return WString(path.substr(0, separator == 0 ? 1 : separator));
}

WString NameOfPath(WStringView path) {
  const auto separator = path.rfind(kPathSeparator);
  return WString(separator == WStringView::npos ? path : path.substr(separator + 1));
}

WString JoinPath(WStringView folder, WStringView name) {
  WString path(folder);
  // An empty folder also gets a separator, so ("", "a") gives "/a".
  if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
  return path.append(name);
}

namespace {

// Function-local, so that code running before main may ask.
struct ProgramForTests {
  std::mutex lock;
  WString path;
};
ProgramForTests& ProgramOverride() {
  static ProgramForTests p;
  return p;
}

}  // namespace

WString ProgramFilePath() {
  {
    ProgramForTests& o = ProgramOverride();
    std::lock_guard<std::mutex> lock(o.lock);
    if (!o.path.empty()) return o.path;
  }
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink writes no terminator, and a result that fills the buffer may be cut short, so only
    // a shorter result counts; otherwise the buffer doubles and the read repeats.
    if (static_cast<std::size_t>(n) < buf.size()) return FromAnsi(std::string_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

void SetProgramFilePathForTests(WString path) {
  ProgramForTests& o = ProgramOverride();
  std::lock_guard<std::mutex> lock(o.lock);
  o.path = std::move(path);
}

WString ProgramFolder() {
  WString path = ProgramFilePath();
  auto pos = path.rfind(kPathSeparator);
  if (pos == WString::npos) return {};
  return path.substr(0, pos == 0 ? 1 : pos);
}

}  // namespace tallow
