#include "registry_waits.h"

#include <future>
#include <memory>

namespace korvel::registry_test {

ElsewhereProbe::~ElsewhereProbe() {
    for (std::thread& thread : threads_)
        thread.join();
}

bool ElsewhereProbe::finishes(std::function<void()> work, std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    threads_.emplace_back([work = std::move(work), done] {
        work();
        done->set_value();
    });
    return finished.wait_for(timeout) == std::future_status::ready;
}

} // namespace korvel::registry_test
