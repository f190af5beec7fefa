// What another process takes, as the kernel counts it (/proc/<pid>/), for
// the test and the benchmark that drive the built program from outside:
// its memory, its peak memory, and whether it is still at work.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tallow::test {

// What follows "|key|:" on its line of /proc/<pid>/status, as written
// there; nullopt when the process or the field is not there.
std::optional<std::string> ProcessStatusField(pid_t pid, const std::string& key);

// The field |name| of /proc/<pid>/status in bytes: "VmHWM" (the most the
// process has held in memory), "VmRSS" (what it holds now); nullopt when
// the process or the field is not there.
std::optional<std::uint64_t> ProcessMemory(pid_t pid, const std::string& name);

// Starts the process's peak (VmHWM) again from what it holds now; false
// when the kernel does not let us.
bool ResetPeakMemory(pid_t pid);

// Waits until the process has used no more than a tick of processor time
// for |quiet| on end; false when |timeout| passes first or the process is
// gone.
bool WaitUntilIdle(pid_t pid, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

}  // namespace tallow::test
