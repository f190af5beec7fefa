// Named points in the program's own code where a test may step in: stop the
// process there, as a crash or a kill would, or make the step that follows
// fail, as a file system that cannot do it would. Without a hook set, a
// point does nothing.
#pragma once

namespace tallow {

// Called at each point reached, on the thread that reaches it, with the
// point's name; true makes the step at that point fail.
using FaultHook = bool (*)(const char* point);

// Null removes the hook.
void SetFaultHookForTests(FaultHook hook);

// Whether the step at |point| is to fail; false unless a test's hook says so.
bool FaultAt(const char* point);

}  // namespace tallow
