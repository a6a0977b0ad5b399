// Single patches side by side with the system's bsdiff, in one run, on the same firmware-like pair: wall and
// CPU time, peak resident memory (getrusage of each child process) and patch size. Also the patch list of the
// same pair cut into segments, built with one thread and with one per core.
//
// The pair: 32 MiB of the system's own shared libraries laid end to end (old), and a new image made from it
// with regions moved, inserted and deleted and scattered small edits, cut or padded back to the same length.
//
// Usage: bench_patch_vs_bsdiff [work-dir]      (default: a fresh directory under /tmp, removed at the end)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "korvel/Log.h"
#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/bspatch.h"
#include "korvel/upgrade/file_bytes.h"
#include "korvel/upgrade/patch_list_apply.h"
#include "korvel/upgrade/patch_list_builder.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

constexpr size_t kImageLen = 32u << 20;

void quietSink(int, const char*, va_list, void*) {}

std::vector<uint8_t> systemLibraries(size_t len) {
    std::vector<fs::path> libs;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib", "/lib"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file(ec) && !e.is_symlink(ec) && name.find(".so") != std::string::npos)
                libs.push_back(e.path());
        }
    }
    std::sort(libs.begin(), libs.end());
    std::vector<uint8_t> out;
    for (const fs::path& p : libs) {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(p.string(), bytes)) continue;
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (out.size() >= len) break;
    }
    if (out.size() < len) {
        std::fprintf(stderr, "only %zu bytes of shared libraries found\n", out.size());
        std::exit(2);
    }
    out.resize(len);
    return out;
}

// A new firmware: some regions moved, some inserted (taken from elsewhere with a few edits), some deleted,
// and small edits all over, as relinked code with changed addresses would show.
std::vector<uint8_t> evolve(const std::vector<uint8_t>& old, std::mt19937_64& rng) {
    std::vector<uint8_t> img = old;
    auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    for (int i = 0; i < 24; ++i) { // moved regions
        const size_t len = pick(16 << 10, 512 << 10);
        const size_t from = pick(0, img.size() - len);
        std::vector<uint8_t> piece(img.begin() + from, img.begin() + from + len);
        img.erase(img.begin() + from, img.begin() + from + len);
        const size_t to = pick(0, img.size());
        img.insert(img.begin() + to, piece.begin(), piece.end());
    }
    for (int i = 0; i < 16; ++i) { // deleted regions
        const size_t len = pick(4 << 10, 256 << 10);
        const size_t at = pick(0, img.size() - len);
        img.erase(img.begin() + at, img.begin() + at + len);
    }
    for (int i = 0; i < 16; ++i) { // inserted regions: new code, part fresh bytes and part reworked old code
        const size_t len = pick(4 << 10, 256 << 10);
        std::vector<uint8_t> piece(len);
        const size_t src = pick(0, old.size() - len);
        for (size_t k = 0; k < len; ++k)
            piece[k] = (k % 4096) < 1024 ? static_cast<uint8_t>(rng()) : old[src + k];
        img.insert(img.begin() + pick(0, img.size()), piece.begin(), piece.end());
    }
    for (int i = 0; i < 20000; ++i) // scattered edits: shifted addresses and constants
        img[pick(0, img.size() - 1)] += static_cast<uint8_t>(pick(1, 255));
    img.resize(old.size(), 0);
    return img;
}

struct Run {
    double wallS = 0;
    double cpuS = 0;
    long maxRssKiB = 0;
    int status = -1;
};

Run runChild(const std::vector<std::string>& argv) {
    Run r;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.cpuS = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.maxRssKiB = ru.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

uint64_t sizeOf(const std::string& p) {
    std::error_code ec;
    return fs::file_size(p, ec);
}

int childMain(int argc, char** argv) {
    dev_set_log_handler(&quietSink, nullptr);
    const std::string mode = argv[1];
    if (mode == "--single" && argc == 5) return bsdiffFile(argv[2], argv[3], argv[4]) == 0 ? 0 : 1;
    if (mode == "--list" && argc == 6) {
        PatchListOptions options;
        options.threads = static_cast<unsigned>(std::atoi(argv[5]));
        const std::vector<uint32_t> offsets{static_cast<uint32_t>(sizeOf(argv[2]))};
        options.segmentStep = 8u << 20;
        return buildPatchList(argv[2], argv[3], argv[4], offsets, options) ? 0 : 1;
    }
    return 2;
}

void row(const char* name, const Run& r, uint64_t patchSize, double inputMiB) {
    std::printf("%-28s %8.2f s wall %8.2f s cpu %8.1f MiB peak (%4.2fx one image) %10llu bytes%s\n", name,
                r.wallS, r.cpuS, r.maxRssKiB / 1024.0, r.maxRssKiB / 1024.0 / inputMiB,
                static_cast<unsigned long long>(patchSize), r.status == 0 ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) return childMain(argc, argv);
    dev_set_log_handler(&quietSink, nullptr);

    fs::path dir;
    bool own = false;
    if (argc > 1) {
        dir = argv[1];
        fs::create_directories(dir);
    } else {
        std::string pattern = (fs::temp_directory_path() / "korvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return 2;
        dir = pattern;
        own = true;
    }
    const std::string oldPath = (dir / "old.bin").string(), newPath = (dir / "new.bin").string();
    {
        std::mt19937_64 rng(20261213);
        const std::vector<uint8_t> old = systemLibraries(kImageLen);
        const std::vector<uint8_t> nw = evolve(old, rng);
        writeFileBytes(oldPath, old.data(), old.size());
        writeFileBytes(newPath, nw.data(), nw.size());
    }
    const double inputMiB = kImageLen / 1048576.0;
    std::printf("pair: %s, %s (%.0f MiB each), %u cores\n", oldPath.c_str(), newPath.c_str(), inputMiB,
                std::thread::hardware_concurrency());

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string ours = (dir / "ours.patch").string(), theirs = (dir / "bsdiff.patch").string();
    const Run r1 = runChild({self, "--single", oldPath, newPath, ours});
    row("korvel bsdiffFile", r1, sizeOf(ours), inputMiB);
    const bool haveBsdiff = std::system("command -v bsdiff >/dev/null 2>&1") == 0;
    Run r2;
    if (haveBsdiff) {
        r2 = runChild({"bsdiff", oldPath, newPath, theirs});
        row("system bsdiff", r2, sizeOf(theirs), inputMiB);
        std::printf("ratio: time %.3fx (wall) %.3fx (cpu), size %+.2f%%\n", r1.wallS / r2.wallS,
                    r1.cpuS / r2.cpuS,
                    100.0 * (static_cast<double>(sizeOf(ours)) / static_cast<double>(sizeOf(theirs)) - 1.0));
    } else {
        std::printf("system bsdiff not installed (scripts/setup-deps installs it)\n");
    }

    const std::string list1 = (dir / "list1.bin").string(), listN = (dir / "listN.bin").string();
    const Run l1 = runChild({self, "--list", oldPath, newPath, list1, "1"});
    row("patch list, 8 MiB, 1 thread", l1, sizeOf(list1), inputMiB);
    const Run ln = runChild({self, "--list", oldPath, newPath, listN, "0"});
    row("patch list, 8 MiB, per core", ln, sizeOf(listN), inputMiB);

    // The outputs must be right, or the figures mean nothing.
    std::vector<uint8_t> old, nw, patch, list, listOther, rebuilt;
    readFileBytes(oldPath, old);
    readFileBytes(newPath, nw);
    readFileBytes(ours, patch);
    readFileBytes(list1, list);
    readFileBytes(listN, listOther);
    const bool singleOk = bspatchBuffers(old.data(), old.size(), patch.data(), patch.size(), rebuilt,
                                         nw.size()) == BspatchResult::Ok &&
                          rebuilt == nw;
    const bool listOk =
        applyPatchList(old.data(), old.size(), list.data(), list.size(), rebuilt) && rebuilt == nw;
    std::printf("check: single patch %s, patch list %s, lists identical across thread counts: %s\n",
                singleOk ? "applies" : "FAILS", listOk ? "applies" : "FAILS",
                list == listOther ? "yes" : "NO");
    if (own) fs::remove_all(dir);
    return singleOk && listOk && list == listOther ? 0 : 1;
}
