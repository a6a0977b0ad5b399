/*
 * Runs the built korvelctl in a forked child whose stdout and stderr go to files of their own,
 * waits for it to end, and returns its exit status with the text of both files. All output files
 * and the scripts from writeTempFile go into one temporary directory per test process. A counter
 * names each run's pair of files, so a later run never reads an earlier one's output.
 */
#include "run_korvelctl.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korvelctl::test {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// mkdtemp runs once, on the first call; if it fails, /tmp itself is used for every file.
std::string tempDir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/korvelctl-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

} // namespace

std::string korvelctlPath() {
    if (const char* path = std::getenv("KORVELCTL")) return path;
    // build/tests/korvelctl_cli/test_korvelctl_cli -> build/tools/korvelctl/korvelctl
    char self[4096];
    // readlink writes no terminating null, so its length n builds the string and one byte of the
    // buffer stays spare.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "korvelctl";
    std::string path(self, static_cast<size_t>(n));
    for (int up = 0; up < 3; ++up)
        path = path.substr(0, path.rfind('/'));
    return path + "/tools/korvelctl/korvelctl";
}

RunResult runKorvelctl(const std::vector<std::string>& args) {
    // Each call takes the next number, giving run1.out/run1.err, then run2.out/run2.err, and so
    // on.
    static int runs = 0;
    const std::string base = tempDir() + "/run" + std::to_string(++runs);
    const std::string outPath = base + ".out";
    const std::string errPath = base + ".err";
    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        // Status 127 in the child marks a failed redirect or exec, so the test sees it as the exit
        // code.
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        const std::string program = korvelctlPath();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // exitCode stays -1 when fork or waitpid fails or the child ends by a signal.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // The files are read only after waitpid, so they hold all that the child wrote.
    result.out = readAll(outPath);
    result.err = readAll(errPath);
    return result;
}

std::string writeTempFile(const std::string& text) {
    static int files = 0;
    const std::string path = tempDir() + "/script" + std::to_string(++files) + ".txt";
    std::ofstream(path) << text;
    return path;
}

} // namespace korvelctl::test
