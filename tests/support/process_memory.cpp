/*
 * Reads another process's figures from its /proc/<pid>/ files: status lines for memory, the stat
 * line for processor time, and clear_refs to restart the peak. WaitUntilIdle samples the processor
 * ticks every 50 ms and answers true once they have stayed put for the quiet span.
 */
#include "support/process_memory.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace tallow::test {
namespace {

std::string ProcFile(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// User and system time so far, in clock ticks.
std::optional<std::uint64_t> ProcessorTicks(pid_t pid) {
  std::ifstream in(ProcFile(pid, "stat"));
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The name, in parentheses, may hold blanks: the fields after it count
  // from its closing one. utime and stime are fields 14 and 15.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  // Fields after the name count from 3, the state, so the loop reads up to field 15 and keeps 14
  // and 15; a shorter line gives nullopt.
  for (int i = 3; i <= 15; ++i) {
    if (!(fields >> field)) return std::nullopt;
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

}  // namespace

std::optional<std::string> ProcessStatusField(pid_t pid, const std::string& key) {
  std::ifstream in(ProcFile(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    // The colon is part of the match, so a key never matches a longer name that begins with it.
    if (line.compare(0, key.size() + 1, key + ":") == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ProcessMemory(pid_t pid, const std::string& name) {
  const std::optional<std::string> field = ProcessStatusField(pid, name);
  if (!field) return std::nullopt;
  std::istringstream value(*field);
  std::uint64_t kib = 0;
  std::string unit;
  // Only kB values are accepted: "VmRSS:   2048 kB" gives 2097152 bytes.
  if (!(value >> kib >> unit) || unit != "kB") return std::nullopt;
  return kib * 1024;
}

bool ResetPeakMemory(pid_t pid) {
  std::ofstream out(ProcFile(pid, "clear_refs"));
  out << "5\n";  // the peak, and only it
  out.flush();
  return static_cast<bool>(out);
}

bool WaitUntilIdle(pid_t pid, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kEvery = std::chrono::milliseconds(50);
  const auto end = Clock::now() + timeout;
  std::optional<std::uint64_t> since = ProcessorTicks(pid);
  auto sinceWhen = Clock::now();
  while (since) {
    std::this_thread::sleep_for(kEvery);
    const std::optional<std::uint64_t> now = ProcessorTicks(pid);
    if (!now) return false;
    const auto at = Clock::now();
    // A rise of one tick counts as quiet; more restarts the quiet span. Ticks 100 then 101 keep
    // sinceWhen, 103 resets it.
    if (*now > *since + 1) {
      since = now;
      sinceWhen = at;
    } else if (at - sinceWhen >= quiet) {
      return true;
    }
    if (at > end) return false;
  }
  return false;
}

}  // namespace tallow::test
