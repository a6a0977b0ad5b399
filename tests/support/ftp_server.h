#pragma once
// A camera's FTP service for tests: tests/netfile/ftp_server.py (pyftpdlib) on port 21 of a loopback address,
// anonymous with an empty user name, rooted in a directory the test made. Port 21 needs root; ready() is
// false where the server cannot listen, and the test skips.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::test {

class FtpServer {
public:
    FtpServer(const std::string& script, const std::string& address, const std::string& root) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2); // the server logs every session
            execl("/usr/bin/python3", "python3", script.c_str(), address.c_str(), "21", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // Kept open while the server runs: it may still write to its standard output.
        output_ = out[0];
        std::string line;
        char c;
        while (line.size() < 16 && read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        ready_ = line == "ready";
    }
    ~FtpServer() {
        stop(SIGTERM);
        if (output_ >= 0) close(output_);
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool ready() const { return ready_; }
    // The camera loses its network: both connections are gone at once.
    void stop(int signal = SIGKILL) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool ready_ = false;
};

} // namespace korvel::test
