// Ctrl-C during korvelctl upgrade: it asks before abandoning, carries on at "n", and at "y" (or at the next
// Ctrl-C when nobody can answer) ends with exit status 7, saying where the camera stands.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_korvelctl.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
namespace kt = korvel::test;

namespace {

// Slow enough that the upgrade is still running when the test has answered twice (about 30 s in all).
const char* kScale = "0.5";
constexpr auto kPatience = std::chrono::seconds(60);

// korvelctl with pipes on its standard input, output and error.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            const std::string program = korvelctl::test::korvelctlPath();
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0) close(fd);
    }

    bool started() const { return pid_ > 0; }
    void signal(int number) { kill(pid_, number); }
    void write(const std::string& text) { (void)::write(in_, text.data(), text.size()); }
    void closeInput() {
        close(in_);
        in_ = -1;
    }
    // Stops reading standard output, as `| head` does: the program's next writes there fail.
    void closeOutput() {
        close(out_);
        out_ = -1;
    }
    // Reads both outputs until stderr has held `text` `times` times (or stdout `text`, when `fromOut`).
    bool waitFor(const std::string& text, bool fromOut = false, int times = 1) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (count(fromOut ? out : err, text) < times) {
            if (std::chrono::steady_clock::now() >= deadline || !readSome()) return false;
        }
        return true;
    }
    // Exit status once the program ends (-1 when it does not end in time).
    int exitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            readSome();
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                while (readSome()) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    std::string out;
    std::string err;

private:
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    bool readSome() {
        // A closed descriptor (-1) is skipped by poll.
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, 200) <= 0) return true;
        bool open = false;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0) continue; // closed by the test: neither open nor read
            if (!(fds[i].revents & (POLLIN | POLLHUP))) {
                open = true;
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
                open = true;
            }
        }
        return open;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
};

std::string simPackage(const kt::TempDir& dir) {
    const auto r = runKorvelctl({"--json", "package", "make-sim", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out)["package"].get<std::string>() : std::string();
}

} // namespace

TEST(KorvelctlUpgradeInterrupt, CtrlCAsksAndOnlyYesAbandonsSayingWhereTheCameraStands) {
    kt::TempDir dir;
    const std::string package = simPackage(dir);
    ASSERT_FALSE(package.empty());
    Child child({"--sim", "--sim-time-scale", kScale, "upgrade", "CS300000000001", package});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("%  starting", true)) << child.out << child.err;

    child.signal(SIGINT);
    ASSERT_TRUE(child.waitFor("abandon the upgrade of CS300000000001? [y/N]")) << child.err;
    child.write("n\n");
    ASSERT_TRUE(child.waitFor("carrying on")) << child.err;

    child.signal(SIGINT);
    ASSERT_TRUE(child.waitFor("[y/N]", false, 2)) << child.err;
    child.write("y\n");
    EXPECT_EQ(child.exitStatus(), 7) << child.out << child.err;
    EXPECT_NE(child.err.find("the upgrade of CS300000000001 abandoned at"), std::string::npos) << child.err;
    // Early in the upgrade: either before the camera was asked to leave its main system or on its way out.
    const bool untouched = child.err.find("its main system is untouched") != std::string::npos;
    EXPECT_TRUE(untouched) << child.err;
    EXPECT_EQ(child.out.find("100%"), std::string::npos) << child.out;
}

TEST(KorvelctlUpgradeInterrupt, WithNobodyToAnswerASecondCtrlCAbandons) {
    kt::TempDir dir;
    const std::string package = simPackage(dir);
    ASSERT_FALSE(package.empty());
    Child child({"--sim", "--sim-time-scale", kScale, "upgrade", "CS300000000001", package});
    ASSERT_TRUE(child.started());
    child.closeInput();
    ASSERT_TRUE(child.waitFor("%  starting", true)) << child.out << child.err;
    child.signal(SIGINT);
    ASSERT_TRUE(child.waitFor("no answer can be read")) << child.err;
    // The progress goes on being shown meanwhile.
    ASSERT_TRUE(child.waitFor(" 10%  entering the upgrade system", true)) << child.out;
    child.signal(SIGINT);
    EXPECT_EQ(child.exitStatus(), 7) << child.out << child.err;
    EXPECT_NE(child.err.find("abandoned at"), std::string::npos) << child.err;
}

TEST(KorvelctlUpgradeInterrupt, AReaderThatGoesAwayDoesNotEndTheUpgrade) {
    kt::TempDir dir;
    const std::string package = simPackage(dir);
    ASSERT_FALSE(package.empty());
    Child child({"--sim", "--sim-time-scale", "0.1", "upgrade", "CS300000000001", package});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("%  starting", true)) << child.out << child.err;
    child.closeOutput();
    // The upgrade runs to its end (no SIGPIPE death mid-task), its lines lost.
    EXPECT_EQ(child.exitStatus(), 0) << child.err;
}
