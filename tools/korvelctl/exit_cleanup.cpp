/*
 * Keeps cleanup callbacks in a mutex-guarded map under increasing ids. runExitCleanups takes the
 * whole map under the lock and runs it outside the lock, in id order, so callbacks may add or
 * remove entries.
 */
#include "korvelctl/exit_cleanup.h"

#include <map>
#include <mutex>

namespace korvelctl {
namespace {

std::mutex gMutex;
std::map<int, std::function<void()>> gCleanups;
int gNext = 0;

} // namespace

int addExitCleanup(std::function<void()> cleanup) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCleanups.emplace(++gNext, std::move(cleanup));
    return gNext;
}

void removeExitCleanup(int id) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCleanups.erase(id);
}

void runExitCleanups() {
    std::map<int, std::function<void()>> cleanups;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        cleanups.swap(gCleanups);
    }
    for (auto& [id, cleanup] : cleanups)
        cleanup();
}

} // namespace korvelctl
