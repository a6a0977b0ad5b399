/*
 * Gives the resource transfer tests file helpers and a recorder of the device's file callbacks.
 * writeFile, readFile and entriesOf let a test set a local file, then compare its bytes and
 * confirm no other entry appeared. readFile returns nullopt when the file cannot be opened, which
 * tests use to show a file was never created. FileCallbacks::attach registers two lambdas that
 * append results under one mutex and wake waiters on a shared condition variable. waitDownloads
 * and waitUploadEnd block on that variable, and downloads, uploads and clear read or reset the
 * same lists under the lock.
 */
#include "xufile_sim/transfer_support.h"
#include "support/random_bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace korvel::test {
namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified, so sorting lets tests compare against a fixed
    // expected list.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc drops earlier content, so a shorter write leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileCallbacks::attach(Device& device) {
    device.setFileDownloadCallback(
        [this](void* user, unsigned type, int result) {
            // The pointer registered as user data is this recorder, and each call must hand it
            // back.
            EXPECT_EQ(user, this);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                downloads_.emplace_back(type, result);
            }
            // Notified after the lock is released, so a woken waiter can take it at once.
            changed_.notify_all();
        },
        this);
    device.setFileUploadCallback(
        [this](void* user, int value) {
            EXPECT_EQ(user, this);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                uploads_.push_back(value);
            }
            changed_.notify_all();
        },
        this);
}

bool FileCallbacks::waitDownloads(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return downloads_.size() >= count; });
}

bool FileCallbacks::waitUploadEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Any value of 100 or any negative value ends the wait, whichever arrives first.
        return std::any_of(uploads_.begin(), uploads_.end(), [](int v) { return v == 100 || v < 0; });
    });
}

std::vector<std::pair<unsigned, int>> FileCallbacks::downloads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return downloads_;
}

std::vector<int> FileCallbacks::uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

void FileCallbacks::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    downloads_.clear();
    uploads_.clear();
}

} // namespace korvel::test
