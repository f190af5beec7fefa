/*
 * Keeps one process-wide hook, swapped and read atomically; FaultAt asks it, so with none set
 * every point reports no fault.
 */
#include "platform/fault_points.h"

#include <atomic>

namespace tallow {

namespace {

std::atomic<FaultHook> g_hook{nullptr};

}  // namespace

void SetFaultHookForTests(FaultHook hook) { g_hook.store(hook); }

bool FaultAt(const char* point) {
  const FaultHook hook = g_hook.load();
  return hook && hook(point);
}

}  // namespace tallow
