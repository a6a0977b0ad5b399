// Package verification throughput against md5sum on the same 64 MiB file in the same run.
//
// Two layouts of the same size:
//  - camera: nearly all bytes are camera packets (the usual package). Verifying hashes those bytes with the
//    package MD5, the module CRC-32, the camera package MD5 and each packet's MD5.
//  - flat: nearly all bytes are one plain module; verifying hashes them with the package MD5 and the CRC-32.
// Each tool runs five times per layout, alternating, with the file in the page cache; the best run counts.
// Usage: bench_package_verify [directory]   (default: the system's temporary directory)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/base/md5.h"
#include "korvel/upgrade/pkg_ug.h"

namespace {

using namespace korvel;
using Clock = std::chrono::steady_clock;

constexpr size_t kTotal = 64u << 20;

void quietSink(int, const char*, va_list, void*) {}

std::vector<uint8_t> filler(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v[i] = static_cast<uint8_t>(x);
    }
    return v;
}

void seal(uint8_t* h) {
    putLe32(h + 252, crc32(h, 252));
}

std::vector<uint8_t> cameraPackage(const std::vector<size_t>& sizes) {
    const size_t dataOffset = 256 * (sizes.size() + 1);
    size_t total = dataOffset;
    for (size_t s : sizes)
        total += s;
    std::vector<uint8_t> out(total, 0);
    size_t at = dataOffset;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto data = filler(sizes[i], static_cast<uint32_t>(i + 10));
        std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        uint8_t* h = &out[256 * (i + 1)];
        putLe32(h, static_cast<uint32_t>(i));
        putLe32(h + 4, static_cast<uint32_t>(sizes[i]));
        putLe32(h + 8, static_cast<uint32_t>(at));
        const Md5Digest d = md5(data.data(), data.size());
        std::copy(d.begin(), d.end(), h + 68);
        seal(h);
        at += sizes[i];
    }
    putLe32(&out[0], 0x43414D41);
    putLe32(&out[4], static_cast<uint32_t>(dataOffset));
    putLe32(&out[8], static_cast<uint32_t>(total));
    putLe32(&out[12], static_cast<uint32_t>(sizes.size()));
    const Md5Digest d = md5(out.data() + dataOffset, total - dataOffset);
    std::copy(d.begin(), d.end(), out.begin() + 20);
    seal(out.data());
    return out;
}

// Package of exactly kTotal bytes: module 3 of `plainSize` bytes, then the camera module with its packets
// filling the rest.
std::vector<uint8_t> package(size_t plainSize) {
    const size_t dataOffset = 256 * 3;
    const size_t camSize = kTotal - dataOffset - plainSize;
    const size_t packetBytes = camSize - 256 * 9; // eight packets
    std::vector<size_t> sizes(8, packetBytes / 8);
    sizes[7] += packetBytes % 8;
    const auto cam = cameraPackage(sizes);
    const auto plain = filler(plainSize, 3);
    std::vector<uint8_t> out(dataOffset, 0);
    out.insert(out.end(), plain.begin(), plain.end());
    out.insert(out.end(), cam.begin(), cam.end());
    const struct {
        uint32_t id;
        size_t offset, size;
    } modules[] = {{3, dataOffset, plainSize}, {1, dataOffset + plainSize, cam.size()}};
    for (size_t k = 0; k < 2; ++k) {
        uint8_t* h = &out[256 * (k + 1)];
        putLe32(h, modules[k].id);
        putLe32(h + 4, static_cast<uint32_t>(modules[k].size));
        putLe32(h + 8, static_cast<uint32_t>(modules[k].offset));
        putLe32(h + 68, crc32(out.data() + modules[k].offset, modules[k].size));
        seal(h);
    }
    putLe32(&out[0], 0xAB20EC98);
    putLe32(&out[4], static_cast<uint32_t>(dataOffset));
    putLe32(&out[8], static_cast<uint32_t>(out.size()));
    putLe32(&out[12], 2);
    std::copy_n("Zelvix_kite_3P", 14, out.begin() + 16);
    std::copy_n("std", 3, out.begin() + 32);
    putLe32(&out[48], 0x01060101);
    std::copy_n("Hi3516CV500", 11, out.begin() + 72);
    std::copy_n("release", 7, out.begin() + 88);
    const Md5Digest d = md5(out.data() + dataOffset, out.size() - dataOffset);
    std::copy(d.begin(), d.end(), out.begin() + 56);
    seal(out.data());
    return out;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU seconds (user + system) of this process's threads, or of its waited-for children.
double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    const auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return tv(u.ru_utime) + tv(u.ru_stime);
}

void run(const char* layout, size_t plainSize, const std::string& dir) {
    const std::string path = dir + "/Zelvix_kite_3P_std_Hi3516CV500_1.6.1.1.bin";
    {
        const auto bytes = package(plainSize);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Device::DevInfo info;
    info.productName = "Zelvix_kite_3P";
    const std::string command = "md5sum '" + path + "' > /dev/null";
    double bestVerify = 1e9, bestMd5sum = 1e9, cpuVerify = 1e9, cpuMd5sum = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        double c0 = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "md5sum failed\n");
            std::exit(1);
        }
        bestMd5sum = std::min(bestMd5sum, seconds(Clock::now() - t0));
        cpuMd5sum = std::min(cpuMd5sum, cpuSeconds(RUSAGE_CHILDREN) - c0);
        PkgUg pkg(path, info, 0);
        t0 = Clock::now();
        c0 = cpuSeconds(RUSAGE_SELF);
        if (!pkg.verify()) {
            std::fprintf(stderr, "verify failed\n");
            std::exit(1);
        }
        bestVerify = std::min(bestVerify, seconds(Clock::now() - t0));
        cpuVerify = std::min(cpuVerify, cpuSeconds(RUSAGE_SELF) - c0);
    }
    const double mib = static_cast<double>(kTotal) / (1 << 20);
    // Wall-clock throughput depends on free cores (verification hashes on up to four threads); CPU time per
    // byte does not.
    std::printf("%-7s wall: verify %7.1f MiB/s, md5sum %7.1f MiB/s, ratio %.2f   cpu: verify %.3f s, md5sum "
                "%.3f s, ratio %.2f\n",
                layout, mib / bestVerify, mib / bestMd5sum, bestMd5sum / bestVerify, cpuVerify, cpuMd5sum,
                cpuMd5sum / cpuVerify);
    std::filesystem::remove(path);
}

} // namespace

int main(int argc, char** argv) {
    dev_set_log_handler(quietSink, nullptr);
    std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    dir += "/korvel-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("64 MiB package, best of 5 runs each, %u cores\n", std::thread::hardware_concurrency());
    run("camera", 1u << 20, dir);
    run("flat", kTotal - 2 * (1u << 20), dir);
    std::filesystem::remove_all(dir);
    return 0;
}
