#include "korvel/base/clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace korvel;
using namespace std::chrono;

TEST(Clock, TimeScaleShortensWaitsAndKeepsLibraryTimeConsistent) {
    Clock::setTimeScaleForTesting(0.01);
    const auto realStart = steady_clock::now();
    const auto libStart = Clock::now();
    Clock::sleepFor(seconds(1)); // 10 ms of real time
    const auto realElapsed = steady_clock::now() - realStart;
    const auto libElapsed = Clock::now() - libStart;
    Clock::setTimeScaleForTesting(1.0);
    EXPECT_LT(realElapsed, milliseconds(500));
    EXPECT_GE(libElapsed, milliseconds(990));
}

TEST(Clock, WaitUntilTimesOutAndWakes) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(Clock::waitFor(cv, lock, milliseconds(5)));

    bool ready = false;
    std::thread t([&] {
        std::lock_guard<std::mutex> g(m);
        ready = true;
        cv.notify_all();
    });
    EXPECT_TRUE(Clock::waitUntil(cv, lock, Clock::now() + seconds(5), [&] { return ready; }));
    lock.unlock();
    t.join();
}
