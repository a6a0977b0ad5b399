#pragma once
// Everything korvelctl prints on stdout goes through Output: aligned text for people, JSON for scripts
// (one document per command; one object per line while watching).
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvelctl/exit_codes.h"

namespace korvelctl {

using Json = nlohmann::ordered_json;

// A value as a person reads it: strings bare, numbers as JSON writes them, null as "-", booleans as yes/no,
// arrays joined with ", ".
std::string humanValue(const Json& value);
// Columns padded to their widest cell, two blanks apart; `rows` is an array of objects read by `keys`.
std::string formatTable(const std::vector<std::string>& headers, const std::vector<std::string>& keys,
                        const Json& rows);
// "key: value" lines with the values aligned; nested objects are indented under their key.
std::string formatRecord(const Json& record);
// A machine-readable name of an exit code ("timed-out", ...).
const char* exitCodeName(ExitCode code);

class Output {
public:
    explicit Output(bool json, std::FILE* out = stdout, std::FILE* err = stderr);

    bool json() const { return json_; }
    // The command's result: the JSON document, or `human` text (a trailing newline is added when missing).
    void result(const Json& document, const std::string& human);
    // One line of a running stream (status --watch): a compact JSON object per line, or the text.
    void streamLine(const Json& object, const std::string& human);
    // A line redrawn in place on a terminal (\r, the text, the rest of the old line cleared), and the end of
    // such a line.
    void redraw(const std::string& text);
    void endRedraw();
    bool isTerminal() const;
    // A failure: the message on stderr; in JSON mode also {"error": ..., "exit": ...} on stdout.
    ExitCode fail(ExitCode code, const std::string& message);

private:
    const bool json_;
    std::FILE* out_;
    std::FILE* err_;
};

} // namespace korvelctl
