#pragma once
// Runs independent jobs at the same time: hashing one package range per core instead of one after another.
#include <functional>
#include <vector>

namespace korvel {

// Runs every job, the last on the calling thread and the others on threads of their own, and returns when all
// have finished. When a thread cannot be started its job runs on the calling thread instead. Jobs must not
// throw.
void runSideBySide(const std::vector<std::function<void()>>& jobs);

} // namespace korvel
