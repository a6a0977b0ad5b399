/*
 * Interprets the fixed command lines the host sends during an upgrade, acting on the camera's
 * sandbox filesystem without any real shell. run trims a trailing background "&", resets the
 * working directory, and handles the cache-drop line and echo lines whole. Any other line is split
 * on "&&", and runCommand handles each part, stopping at the first nonzero status. runCommand
 * dispatches on the first word to helpers that read and write through fs_. Unmatched forms go
 * through refuse, which records the text and returns 127.
 */
#include "sim/shell_interpreter.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "korvel/upgrade/bspatch.h"
#include "korvel/upgrade/lzma_container.h"

namespace camsim {
namespace {

// The statuses a POSIX shell returns for a command it cannot find (127) and for one it cannot
// execute (126).
constexpr int kStatusRefused = 127;
constexpr int kStatusNotExecutable = 126;
// Caps decompressed and patched outputs at 256 << 20 = 268435456 bytes.
constexpr size_t kMaxFile = 256u << 20;

// The script the echo upload creates in /log/r.
constexpr char kEchoWriterScript[] = "echo -n $1 > /log/$2\n";
// Matches the join script exactly: group 1 is the chunk count, and group 2 is the file that the
// decoded bytes are appended to.
const std::regex kJoinScript(
    R"(for i in \$\(seq ([0-9]+)\); do cat \$i \| while read -n 2 j; do echo -en "\\x\$j" >> ([^ ;]+); done; done)");
// Group 1 is the partition number, group 2 the output path, and group 3 the number of 2 KiB blocks
// to copy.
const std::regex kDd(R"(dd if=/dev/mtd([0-9]+) of=([^ ]+) bs=2k count=([0-9]+))");
// This exact line is accepted and does nothing, returning 0.
constexpr char kFreeCaches[] = "free; echo 3 > /proc/sys/vm/drop_caches; free";

// Splits on whitespace with no quote handling, so a quoted phrase becomes several words; echo
// lines, which carry quotes, are parsed separately by echoTo.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Splits on every "&&" and trims spaces at both ends of each part: "cd /a && rm b" gives "cd /a"
// and "rm b". Empty parts are kept, and runCommand refuses them because words yields nothing.
std::vector<std::string> splitAnd(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find("&&", start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    for (auto& part : out) {
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
    }
    return out;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character already checked by isHex. OR-ing with 0x20 lowercases a letter, so 'B'
// (0x42) becomes 'b' and yields 11.
int hexValue(char c) {
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace

// Refused texts are kept in arrival order for refused() to report.
int ShellInterpreter::refuse(const std::string& text) {
    refused_.push_back(text);
    return kStatusRefused;
}

int ShellInterpreter::run(const std::string& line) {
    std::string text = line;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A single trailing "&" is dropped so the command runs at once, but a trailing "&&" is left
    // alone. "x &" becomes "x", while "x &&" later splits into "x" and an empty command that is
    // refused.
    if (!text.empty() && text.back() == '&' && (text.size() < 2 || text[text.size() - 2] != '&'))
        text.pop_back();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A line that is empty or only spaces is refused and recorded with its original text.
    if (text.empty()) return refuse(line);
    // Every message starts a fresh shell in the root directory.
    fs_.changeDir("/");
    // Compared after trimming, so only an exact match of kFreeCaches is accepted.
    if (text == kFreeCaches) return 0;
    // An echo's quoted text may hold "&&"; it is one command.
    if (text.rfind("echo ", 0) == 0) return echoTo(text);
    int status = 0;
    for (const std::string& cmd : splitAnd(text)) {
        status = runCommand(cmd);
        // As with "&&" in a shell, the first failing command ends the line and its status is
        // returned; the commands after it are not run.
        if (status != 0) return status;
    }
    return status;
}

int ShellInterpreter::echoTo(const std::string& cmd) {
    size_t i = 5;
    bool newline = true;
    if (cmd.compare(i, 3, "-n ") == 0) {
        newline = false;
        i += 3;
    }
    // A double quote must follow "echo " or "echo -n " directly.
    if (i >= cmd.size() || cmd[i] != '"') return refuse(cmd);
    std::string value;
    for (++i; i < cmd.size() && cmd[i] != '"'; ++i) {
        if (cmd[i] == '\\' && i + 1 < cmd.size() &&
            (cmd[i + 1] == '$' || cmd[i + 1] == '"' || cmd[i + 1] == '\\' || cmd[i + 1] == '`')) {
            value += cmd[++i];
        } else if (cmd[i] == '$' || cmd[i] == '`') {
            return refuse(cmd); // no expansions in the texts the host sends
        } else {
            value += cmd[i];
        }
    }
    // The end of the line was reached without a closing quote.
    if (i >= cmd.size()) return refuse(cmd);
    const std::string rest = cmd.substr(i + 1);
    const auto w = words(rest);
    // After the closing quote come exactly the redirect and one path: `"a" > f` gives {">", "f"}.
    // Written as `"a">f`, it is a single word and is refused.
    if (w.size() != 2 || (w[0] != ">" && w[0] != ">>")) return refuse(cmd);
    if (newline) value += '\n';
    const std::vector<uint8_t> bytes(value.begin(), value.end());
    const bool ok = w[0] == ">" ? fs_.write(w[1], bytes) : fs_.append(w[1], bytes);
    // A failed write gives 1 rather than 127, because the form itself was recognised.
    return ok ? 0 : 1;
}

// Each form is matched by its first word and an exact word count, and a known word with the wrong
// count falls through to refuse. The dd, cp and ./bspatch forms are checked inside their own
// helpers.
int ShellInterpreter::runCommand(const std::string& cmd) {
    const auto w = words(cmd);
    if (w.empty()) return refuse(cmd);
    if (w[0] == "cd" && w.size() == 2) return fs_.changeDir(w[1]) ? 0 : 1;
    if (w[0] == "mv" && w.size() == 3) return fs_.rename(w[1], w[2]) ? 0 : 1;
    if (w[0] == "chmod" && w.size() == 3 && w[1] == "+x") {
        if (!fs_.exists(w[2])) return 1;
        fs_.setExecutable(w[2], true);
        return 0;
    }
    // sleep returns at once without waiting.
    if (w[0] == "sleep" && w.size() == 2) return 0;
    if (w[0] == "reboot" && w.size() == 1) {
        // Without a hook, reboot still reports success.
        if (onReboot_) onReboot_();
        return 0;
    }
    if (w[0] == "rm" && w.size() == 2) {
        const std::string& target = w[1];
        // "rm name*" with no slash removes every entry in the working directory whose name starts
        // with the prefix, and succeeds even when none match. A bare "*" fails the size check and
        // is passed to remove as a literal name.
        if (target.size() > 1 && target.back() == '*' && target.find('/') == std::string::npos) {
            for (const auto& p : fs_.list(fs_.cwd(), target.substr(0, target.size() - 1)))
                fs_.remove(p);
            return 0;
        }
        return fs_.remove(target) ? 0 : 1;
    }
    if (w[0] == "lzma" && w.size() == 3 && w[1] == "-d") return decompress(w[2]);
    // Nothing is executed: runScript reads the script from the sandbox and accepts only the two texts the
    // host writes (the echo writer and the join script), which it carries out itself.
    if (w[0] == "/bin/sh" && w.size() == 2) return runScript(w[1], {});
    if (w[0] == "cat" && w.size() == 2) {
        // "cat a>>b"
        const size_t at = w[1].find(">>");
        // Needs "a>>b" as one word, with text on both sides of the ">>".
        if (at == std::string::npos || at == 0 || at + 2 >= w[1].size()) return refuse(cmd);
        const auto src = fs_.read(w[1].substr(0, at));
        if (!src) return 1;
        return fs_.append(w[1].substr(at + 2), *src) ? 0 : 1;
    }
    if (w[0] == "dd") return copyPartition(cmd);
    if (w[0] == "cp") return copyFiles(w);
    if (w[0] == "./bspatch") return patch(w);
    // Runs the echo writer script with the remaining words as its arguments.
    if (w[0] == "/log/r") return runScript(w[0], std::vector<std::string>(w.begin() + 1, w.end()));
    // Starts "./name" only if the file is marked executable, and only through the hook; with no
    // hook set the status is 126.
    if (w[0].rfind("./", 0) == 0 && w.size() == 1) {
        if (!fs_.executable(w[0])) return kStatusNotExecutable;
        return onStart_ ? onStart_(fs_.cameraPath(w[0])) : kStatusNotExecutable;
    }
    return refuse(cmd);
}

// With arguments, only the echo writer script is accepted; without arguments, only the join
// script. For a join, chunk files "1".."N" are read relative to the working directory. Each must
// have an even length of hex digits and is decoded two characters per byte, so "4142" appends
// bytes 0x41 0x42. A bad chunk returns 1 and leaves the earlier chunks appended.
int ShellInterpreter::runScript(const std::string& path, const std::vector<std::string>& args) {
    const auto content = fs_.read(path);
    if (!content) return 1;
    const std::string script(content->begin(), content->end());
    if (!args.empty()) {
        // Only the echo writer is run with arguments, and only once it was made executable.
        if (!fs_.executable(path)) return kStatusNotExecutable;
        if (script != kEchoWriterScript || args.size() != 2) return refuse(script);
        const std::string& name = args[1];
        // The name must be a single path component so the write lands directly in /log.
        if (name.find('/') != std::string::npos) return refuse(name);
        return fs_.write("/log/" + name, std::vector<uint8_t>(args[0].begin(), args[0].end())) ? 0 : 1;
    }
    std::smatch m;
    if (!std::regex_match(script, m, kJoinScript)) return refuse(script);
    const unsigned long count = std::stoul(m[1].str());
    const std::string target = m[2].str();
    for (unsigned long i = 1; i <= count; ++i) {
        const auto chunk = fs_.read(std::to_string(i));
        if (!chunk) return 1;
        if (chunk->size() % 2 != 0) return 1;
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k < chunk->size(); k += 2) {
            const char hi = static_cast<char>((*chunk)[k]), lo = static_cast<char>((*chunk)[k + 1]);
            if (!isHex(hi) || !isHex(lo)) return 1;
            bytes.push_back(static_cast<uint8_t>(hexValue(hi) << 4 | hexValue(lo)));
        }
        if (!fs_.append(target, bytes)) return 1;
    }
    return 0;
}

// "lzma -d x.lzma" writes the decoded data to "x", then removes the packed file. It returns 1 when
// the name has no stem before ".lzma", the read fails, or decoding fails or exceeds kMaxFile.
int ShellInterpreter::decompress(const std::string& path) {
    static const std::string kSuffix = ".lzma";
    if (path.size() <= kSuffix.size() ||
        path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return 1;
    const auto packed = fs_.read(path);
    if (!packed) return 1;
    auto raw = korvel::lzmaContainerDecode(packed->data(), packed->size(), kMaxFile);
    if (!raw) return 1;
    const std::string out = path.substr(0, path.size() - kSuffix.size());
    if (!fs_.write(out, *raw)) return 1;
    fs_.remove(path);
    return 0;
}

int ShellInterpreter::patch(const std::vector<std::string>& w) {
    // "./bspatch OLD NEW PATCH" needs the bspatch file itself to be executable in the sandbox,
    // otherwise the status is 126. It applies PATCH to OLD and writes the result to NEW.
    if (w.size() != 4 || !fs_.executable(w[0])) return kStatusNotExecutable;
    const auto oldData = fs_.read(w[1]);
    const auto patchData = fs_.read(w[3]);
    if (!oldData || !patchData) return 1;
    std::vector<uint8_t> out;
    if (korvel::bspatchBuffers(oldData->data(), oldData->size(), patchData->data(), patchData->size(), out,
                               kMaxFile) != korvel::BspatchResult::Ok)
        return 1;
    return fs_.write(w[2], out) ? 0 : 1;
}

int ShellInterpreter::copyPartition(const std::string& cmd) {
    std::smatch m;
    if (!std::regex_match(cmd, m, kDd)) return refuse(cmd);
    const auto image = fs_.read("/dev/mtd" + m[1].str());
    if (!image) return 1;
    // Copies the first count * 2048 bytes of the sandbox file "/dev/mtdN": count=3 copies 6144
    // bytes, or the whole image if it is shorter.
    const size_t n = std::min<size_t>(image->size(), std::stoul(m[3].str()) * 2048);
    return fs_.write(m[2].str(), std::vector<uint8_t>(image->begin(), image->begin() + static_cast<long>(n)))
               ? 0
               : 1;
}

} // namespace camsim

namespace camsim {

// The flags -r, -f, -rf and -fr are ignored, and any other word starting with "-" is refused. The
// source splits at its last slash: "/a/b*.bin" gives directory "/a", prefix "b" and suffix ".bin".
// fs_.list filters by the prefix and this loop by the suffix. A source without "*" must be
// readable.
int ShellInterpreter::copyFiles(const std::vector<std::string>& w) {
    // "cp [-rf] SRC DST": one source, whose last component may hold one "*"; regular files only.
    std::vector<std::string> operands;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "-r" || w[i] == "-f" || w[i] == "-rf" || w[i] == "-fr") continue;
        if (w[i].empty() || w[i][0] == '-') return refuse(w[i]);
        operands.push_back(w[i]);
    }
    if (operands.size() != 2) return refuse(w[0]);
    const std::string& source = operands[0];
    const std::string& target = operands[1];
    const size_t cut = source.find_last_of('/');
    const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : source.substr(0, cut));
    const std::string name = source.substr(cut == std::string::npos ? 0 : cut + 1);
    if (dir.find('*') != std::string::npos || std::count(name.begin(), name.end(), '*') > 1)
        return refuse(source);
    std::vector<std::string> sources;
    if (const size_t star = name.find('*'); star != std::string::npos) {
        const std::string prefix = name.substr(0, star), suffix = name.substr(star + 1);
        for (const std::string& p : fs_.list(dir, prefix)) {
            if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
                sources.push_back(p);
        }
    } else if (fs_.read(source)) {
        sources.push_back(fs_.cameraPath(source));
    }
    if (sources.empty()) return 1;
    const std::string targetPath = fs_.cameraPath(target);
    std::error_code ec;
    // The target counts as a directory when it ends in "/" or exists as a directory on the host;
    // each source then keeps its own file name under it. Several matches copied to a non-directory
    // give 1.
    const bool intoDir = !targetPath.empty() && (target.back() == '/' ||
                                                 std::filesystem::is_directory(fs_.hostPath(targetPath), ec));
    if (!intoDir && sources.size() > 1) return 1;
    int status = 0;
    for (const std::string& from : sources) {
        const auto bytes = fs_.read(from);
        const std::string to = intoDir ? targetPath + "/" + from.substr(from.find_last_of('/') + 1) : target;
        // A failed copy sets the status to 1, but the loop still copies the remaining sources.
        if (!bytes || !fs_.write(to, *bytes)) status = 1;
    }
    return status;
}

} // namespace camsim
