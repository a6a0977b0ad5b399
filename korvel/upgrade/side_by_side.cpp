/*
 * Starts each job but the last with std::async on a thread of its own, runs the last one inline,
 * then waits on every future. A job whose thread fails to start runs inline at once.
 */
#include "korvel/upgrade/side_by_side.h"

#include <future>
#include <system_error>

namespace korvel {

void runSideBySide(const std::vector<std::function<void()>>& jobs) {
    if (jobs.empty()) return;
    std::vector<std::future<void>> running;
    running.reserve(jobs.size());
    for (size_t i = 0; i + 1 < jobs.size(); ++i) {
        try {
            running.push_back(std::async(std::launch::async, jobs[i]));
        } catch (const std::system_error&) {
            jobs[i]();
        }
    }
    jobs.back()();
    for (auto& f : running)
        f.get();
}

} // namespace korvel
