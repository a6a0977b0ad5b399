/*
 * Maps steady-clock time to a library time that runs 1/scale times as fast as real time, measured
 * from a fixed origin, and maps library deadlines back to real time for sleeps and waits. now()
 * and toReal() are inverses for the same scale. The scale is one process-wide atomic, read afresh
 * on every call.
 */
#include "korvel/base/clock.h"

#include <atomic>
#include <thread>

namespace korvel {
namespace {
std::atomic<double> g_scale{1.0};
// Scaled time is measured from a fixed origin so that it stays monotonic while the scale is unchanged.
const std::chrono::steady_clock::time_point g_origin = std::chrono::steady_clock::now();
} // namespace

Clock::time_point Clock::now() {
    const auto real = std::chrono::steady_clock::now();
    const double scale = g_scale.load(std::memory_order_relaxed);
    // At scale 1.0 library time is the real time itself, so production pays no conversion.
    if (scale == 1.0) return real;
    // Example: at scale 0.02, 20 ms of real time since the origin gives origin + 1 s.
    return g_origin + std::chrono::duration_cast<duration>((real - g_origin) / scale);
}

Clock::time_point Clock::toReal(time_point libraryTime) {
    const double scale = g_scale.load(std::memory_order_relaxed);
    if (scale == 1.0) return libraryTime;
    // This is the inverse of now(): a library deadline 1 s after the origin at scale 0.02 becomes
    // a real deadline 20 ms after it.
    return g_origin + std::chrono::duration_cast<duration>((libraryTime - g_origin) * scale);
}

void Clock::sleepFor(duration d) {
    // A zero or negative duration returns at once without a system call.
    if (d <= duration::zero()) return;
    std::this_thread::sleep_for(
        std::chrono::duration_cast<duration>(d * g_scale.load(std::memory_order_relaxed)));
}

bool Clock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point deadline) {
    return cv.wait_until(lock, toReal(deadline)) == std::cv_status::no_timeout;
}

Clock::duration Clock::realTimeUntil(time_point deadline) {
    const auto left = toReal(deadline) - std::chrono::steady_clock::now();
    return left > duration::zero() ? left : duration::zero();
}

void Clock::setTimeScaleForTesting(double scale) {
    // Zero and negative scales fall back to 1.0 (real time). NaN falls back too, because the
    // comparison is false for it.
    g_scale.store(scale > 0 ? scale : 1.0);
}
double Clock::timeScale() {
    return g_scale.load();
}

} // namespace korvel
