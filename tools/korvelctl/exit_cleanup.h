#pragma once
// Work that must be done even when korvelctl ends at once without unwinding (an abandoned upgrade cannot wait
// for the library's task): removing the temporary directories it made.
#include <functional>

namespace korvelctl {

// Registers `cleanup`; the returned id takes it back (when its owner cleaned up in the ordinary way).
int addExitCleanup(std::function<void()> cleanup);
void removeExitCleanup(int id);
// Runs and forgets every registered cleanup.
void runExitCleanups();

} // namespace korvelctl
