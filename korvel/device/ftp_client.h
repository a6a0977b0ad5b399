#pragma once
// The FTP client the network file step uses: a seam over ftplib, so that the step's order of calls and its
// reports can be tested against a fake as well as against a real server. Results follow ftplib: 1 success,
// 0 failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvel {

class FtpClient {
public:
    // Called with the bytes transferred so far, about every `every` bytes; its result is ignored (the
    // transfer always continues).
    using Progress = std::function<void(uint64_t transferred)>;

    virtual ~FtpClient() = default;
    virtual int connect(const std::string& hostAndPort) = 0;
    virtual int login(const std::string& user, const std::string& password) = 0;
    virtual void setProgress(Progress progress, uint64_t every) = 0;
    // Binary ("image") transfers: bytes unchanged.
    virtual int put(const std::string& localPath, const std::string& remoteName) = 0;
    virtual int get(const std::string& localPath, const std::string& remoteName) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual void quit() = 0;
};

std::unique_ptr<FtpClient> makeFtpClient();

} // namespace korvel
