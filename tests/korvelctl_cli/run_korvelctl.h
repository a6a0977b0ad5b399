#pragma once
// Runs the built korvelctl program and collects what it printed and its exit status.
#include <string>
#include <vector>

namespace korvelctl::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The korvelctl binary of this build tree (or $KORVELCTL when set).
std::string korvelctlPath();
RunResult runKorvelctl(const std::vector<std::string>& args);
// Writes `text` to a new file in a temporary directory made for the test; returns its path.
std::string writeTempFile(const std::string& text);

} // namespace korvelctl::test
