/*
 * Formats korvelctl's results and writes them through one Output that chooses JSON or text at
 * construction. humanValue renders any JSON value as text, and formatTable and formatRecord lay
 * out arrays of objects and single objects in aligned columns. fail puts errors on stderr and, in
 * JSON mode, also writes a document to stdout carrying the exit number and its exitCodeName. Every
 * write is flushed at once, so stdout and stderr lines appear in the order they were written.
 */
#include "korvelctl/output.h"

#include <unistd.h>

#include <algorithm>

namespace korvelctl {

std::string humanValue(const Json& value) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_array()) {
        std::string joined;
        for (const auto& item : value) {
            if (!joined.empty()) joined += ", ";
            joined += humanValue(item);
        }
        return joined;
    }
    // Numbers and objects fall through to compact JSON, so 2.5 gives "2.5".
    return value.dump();
}

std::string formatTable(const std::vector<std::string>& headers, const std::vector<std::string>& keys,
                        const Json& rows) {
    // The header row is measured with the data, so each column is at least as wide as its title.
    std::vector<std::vector<std::string>> cells{headers};
    for (const auto& row : rows) {
        std::vector<std::string> line;
        for (const auto& key : keys)
            line.push_back(row.contains(key) ? humanValue(row[key]) : "-");
        cells.push_back(std::move(line));
    }
    std::vector<size_t> widths(headers.size(), 0);
    for (const auto& line : cells)
        for (size_t c = 0; c < line.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], line[c].size());
    std::string text;
    for (const auto& line : cells) {
        std::string row;
        for (size_t c = 0; c < line.size(); ++c) {
            row += line[c];
            // The last column gets no padding, so lines carry no trailing blanks. A column 5 wide
            // holding "ab" gets 3 + 2 = 5 blanks.
            if (c + 1 < line.size()) row += std::string(widths[c] - line[c].size() + 2, ' ');
        }
        text += row + "\n";
    }
    return text;
}

namespace {

void appendRecord(const Json& record, const std::string& indent, std::string& text) {
    // Width counts every key at this level, nested ones included, so all values of one level
    // align; each nested level measures its own keys.
    size_t width = 0;
    for (const auto& [key, value] : record.items())
        width = std::max(width, key.size());
    for (const auto& [key, value] : record.items()) {
        if (value.is_object()) {
            text += indent + key + ":\n";
            appendRecord(value, indent + "  ", text);
            continue;
        }
        // With the keys "id" and "model", width is 5, and "id:" is followed by 4 blanks.
        text += indent + key + ":" + std::string(width - key.size() + 1, ' ') + humanValue(value) + "\n";
    }
}

} // namespace

std::string formatRecord(const Json& record) {
    std::string text;
    appendRecord(record, "", text);
    return text;
}

const char* exitCodeName(ExitCode code) {
    switch (code) {
    case kExitOk:
        return "ok";
    case kExitFailed:
        return "failed";
    case kExitUsage:
        return "usage";
    case kExitUnknownCamera:
        return "unknown-camera";
    case kExitNotSupported:
        return "not-supported";
    case kExitTimedOut:
        return "timed-out";
    case kExitNothingToDo:
        return "nothing-to-do";
    case kExitAbandoned:
        return "abandoned";
    case kExitBadFirmware:
        return "bad-firmware";
    }
    // Reached only by values outside the enumerators.
    return "failed";
}

Output::Output(bool json, std::FILE* out, std::FILE* err) : json_(json), out_(out), err_(err) {}

void Output::result(const Json& document, const std::string& human) {
    if (json_) {
        std::fprintf(out_, "%s\n", document.dump(2).c_str());
    } else if (!human.empty()) {
        std::fputs(human.c_str(), out_);
        if (human.back() != '\n') std::fputc('\n', out_);
    }
    std::fflush(out_);
}

void Output::streamLine(const Json& object, const std::string& human) {
    // Compact JSON keeps each event on one line for scripts that read line by line.
    std::fprintf(out_, "%s\n", json_ ? object.dump().c_str() : human.c_str());
    std::fflush(out_);
}

void Output::redraw(const std::string& text) {
    // \033[K erases to the end of the line, so a shorter text leaves nothing of a longer one
    // behind.
    std::fprintf(out_, "\r%s\033[K", text.c_str());
    std::fflush(out_);
}

void Output::endRedraw() {
    std::fputc('\n', out_);
    std::fflush(out_);
}

bool Output::isTerminal() const {
    return ::isatty(::fileno(out_)) == 1;
}

ExitCode Output::fail(ExitCode code, const std::string& message) {
    std::fprintf(err_, "korvelctl: %s\n", message.c_str());
    std::fflush(err_);
    if (json_) {
        Json error{{"error", message}, {"exit", static_cast<int>(code)}, {"reason", exitCodeName(code)}};
        std::fprintf(out_, "%s\n", error.dump(2).c_str());
        std::fflush(out_);
    }
    return code;
}

} // namespace korvelctl
