// korvelctl upgrade on a terminal: one bar redrawn in place (carriage return, the bar, the rest of the line
// cleared) instead of a line per report, ended by a newline before the result.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "run_korvelctl.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
namespace kt = korvel::test;

TEST(KorvelctlUpgradeTerminal, TheBarIsRedrawnInPlace) {
    kt::TempDir dir;
    const auto made = runKorvelctl({"--json", "package", "make-sim", dir.path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string package = nlohmann::json::parse(made.out)["package"];
    const std::string program = korvelctl::test::korvelctlPath();
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), "--sim", "--sim-time-scale", "0.1", "upgrade",
              "CS300000000001", package.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd in{terminal, POLLIN, 0};
        if (poll(&in, 1, 200) > 0) {
            char buffer[4096];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<size_t>(n));
            if (n > 0) continue;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("\r[------------------------]   0%  starting  0:00\033[K"), std::string::npos) << out;
    EXPECT_NE(out.find("\r[########################] 100%  done  "), std::string::npos) << out;
    EXPECT_NE(out.find("\033[K\r\nupgraded CS300000000001 in "), std::string::npos) << out;
    // No line per report: the phases appear only inside the bar.
    EXPECT_EQ(out.find("%  starting  ("), std::string::npos) << out;
}
