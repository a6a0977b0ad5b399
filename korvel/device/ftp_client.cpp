#include "korvel/device/ftp_client.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>

#include <pthread.h>

#include <ftplib.h>

namespace korvel {
namespace {

// ftplib writes to its sockets with plain write(): a camera that drops the connection would raise SIGPIPE and
// end the application. The signal is held back for the calling thread while ftplib runs and a pending one is
// taken before the old mask returns.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&old_, SIGPIPE) != 1) {
            const timespec none{0, 0};
            sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
};

class FtplibClient : public FtpClient {
public:
    ~FtplibClient() override { quit(); }

    int connect(const std::string& hostAndPort) override {
        SigpipeHeld held;
        quit();
        return FtpConnect(hostAndPort.c_str(), &control_);
    }
    int login(const std::string& user, const std::string& password) override {
        SigpipeHeld held;
        return control_ ? FtpLogin(user.c_str(), password.c_str(), control_) : 0;
    }
    void setProgress(Progress progress, uint64_t every) override {
        progress_ = std::move(progress);
        every_ = every;
    }
    int put(const std::string& localPath, const std::string& remoteName) override {
        SigpipeHeld held;
        if (!control_) return 0;
        armProgress();
        return FtpPut(localPath.c_str(), remoteName.c_str(), FTPLIB_IMAGE, control_);
    }
    int get(const std::string& localPath, const std::string& remoteName) override {
        SigpipeHeld held;
        if (!control_) return 0;
        armProgress();
        return FtpGet(localPath.c_str(), remoteName.c_str(), FTPLIB_IMAGE, control_);
    }
    int rename(const std::string& from, const std::string& to) override {
        SigpipeHeld held;
        return control_ ? FtpRename(from.c_str(), to.c_str(), control_) : 0;
    }
    void quit() override {
        SigpipeHeld held;
        if (control_) FtpQuit(control_);
        control_ = nullptr;
    }

private:
    static int onProgress(netbuf*, fsz_t transferred, void* arg) {
        auto* self = static_cast<FtplibClient*>(arg);
        if (self->progress_) self->progress_(static_cast<uint64_t>(transferred));
        return 1; // keep going
    }

    void armProgress() {
        if (!progress_) {
            FtpClearCallback(control_);
            return;
        }
        FtpCallbackOptions options{};
        options.cbFunc = &FtplibClient::onProgress;
        options.cbArg = this;
        // ftplib calls back each time this many more bytes went; zero would mean never.
        options.bytesXferred = static_cast<unsigned>(std::clamp<uint64_t>(every_, 1, UINT32_MAX));
        FtpSetCallback(&options, control_);
    }

    netbuf* control_ = nullptr;
    Progress progress_;
    uint64_t every_ = 0;
};

} // namespace

std::unique_ptr<FtpClient> makeFtpClient() {
    static std::once_flag once;
    std::call_once(once, [] { FtpInit(); });
    return std::make_unique<FtplibClient>();
}

} // namespace korvel
