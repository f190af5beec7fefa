// The names made in a folder while a test's step runs, as the kernel reports
// them (inotify): also files that were made and gone again before the step
// ended, such as a writer's temporary.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace tallow::test {

// The names of the entries made in |folder| (not below it) while |step| ran,
// in the order they were made; moved-in names do not count.
inline std::vector<std::string> NamesMadeWhile(const std::string& folder, const std::function<void()>& step) {
  std::vector<std::string> names;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_CREATE) < 0) {
    if (fd >= 0) ::close(fd);
    step();
    return {"(no watch)"};
  }
  step();
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) names.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return names;
}

}  // namespace tallow::test
