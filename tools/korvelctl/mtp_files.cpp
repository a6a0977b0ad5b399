/*
 * Builds the camera action for `mtp`. prepareMtp checks the word count for the action before any
 * camera is touched, then returns a closure that holds the action and up to two paths. Run on a
 * device, the closure refuses any link but MTP and performs one file operation through
 * runOperation. It then reports either a listing (a table or JSON rows) or, via done, a short
 * record of what was done; a failed operation returns its code with no output here.
 */
#include "korvelctl/mtp_files.h"

#include <list>

#include <korvel/korvel.h>

namespace korvelctl {
namespace {

const char* typeName(int fileType) {
    static const char* const names[] = {"folder", "video", "audio", "image", "document", "generic"};
    // The library's file types 0 to 5 index the names; any other number reads "other".
    return fileType >= 0 && fileType < 6 ? names[fileType] : "other";
}

// Every MTP operation answers -1 on another link; say so rather than "failed".
bool onMtpLink(RunContext& ctx, Device& device, ExitCode& code) {
    // Checked before every action, so no MTP call is made on a camera on another link.
    if (device.devMode() == Device::DevModeMtp) return true;
    code = ctx.out.fail(kExitNotSupported, "camera " + device.devSn() + " is on the " + linkName(device) +
                                               " link; mtp works on cameras linked by MTP");
    return false;
}

ExitCode done(RunContext& ctx, const std::string& action, const Json& detail, const std::string& text) {
    Json doc{{"action", action}};
    // Json is ordered, so "action" stays the first key and the detail's keys follow it.
    doc.update(detail);
    ctx.out.result(doc, text);
    return kExitOk;
}

} // namespace

std::optional<CameraAction> prepareMtp(const std::string& action, const std::vector<std::string>& paths,
                                       std::string& error) {
    const size_t n = paths.size();
    // Unknown actions never fit. For example, put takes one or two words, and mv takes exactly
    // two.
    const bool fits = action == "ls"      ? n <= 1
                      : action == "get"   ? n == 2
                      : action == "put"   ? n == 1 || n == 2
                      : action == "rm"    ? n == 1
                      : action == "mkdir" ? n == 1 || n == 2
                      : action == "mv"    ? n == 2
                                          : false;
    if (!fits) {
        error = "mtp " + action + " takes " +
                (action == "ls"      ? "[DIR]"
                 : action == "get"   ? "PATH LOCAL"
                 : action == "put"   ? "LOCAL [DIR]"
                 : action == "rm"    ? "PATH"
                 : action == "mkdir" ? "NAME [PARENT]"
                                     : "PATH NEWNAME");
        return std::nullopt;
    }
    // Missing words become empty strings. ls shows an empty directory as the root "/", and mkdir
    // uses "/" as an empty parent.
    const std::string a = n > 0 ? paths[0] : "";
    const std::string b = n > 1 ? paths[1] : "";
    // Captures by value because the action runs after prepareMtp has returned.
    return CameraAction([action, a, b](RunContext& ctx, Device& device) -> ExitCode {
        ExitCode code = kExitOk;
        if (!onMtpLink(ctx, device, code)) return code;
        if (action == "ls") {
            std::list<MtpFileInfo> files;
            const std::string dir = a.empty() ? "/" : a;
            // The assignment keeps the failing code for the return.
            if ((code = runOperation(ctx, device, "list " + dir,
                                     [&] { return device.mtpGetDirFileInfo(dir, files); })) != kExitOk)
                return code;
            Json rows = Json::array();
            for (const auto& f : files)
                rows.push_back({{"name", f.fileName},
                                {"type", typeName(f.fileType)},
                                {"size", f.fileSize},
                                {"modified", f.modifyDate}});
            ctx.out.result(Json{{"dir", dir}, {"files", rows}},
                           rows.empty() ? "(empty)"
                                        : formatTable({"NAME", "TYPE", "SIZE", "MODIFIED"},
                                                      {"name", "type", "size", "modified"}, rows));
            return kExitOk;
        }
        if (action == "get") {
            code =
                runOperation(ctx, device, "copy " + a, [&] { return device.mtpCopyFileFromDir(a, b, {}); });
            return code != kExitOk ? code
                                   : done(ctx, action, {{"from", a}, {"to", b}}, "copied " + a + " to " + b);
        }
        if (action == "put") {
            code = runOperation(ctx, device, "copy " + a + " onto the camera",
                                [&] { return device.mtpCopyFileToDir(a, b, {}); });
            // b goes to the library as given, even when empty; only the reported target shows "/"
            // for an empty one.
            const std::string to = b.empty() ? "/" : b;
            return code != kExitOk
                       ? code
                       : done(ctx, action, {{"from", a}, {"to", to}}, "copied " + a + " to " + to);
        }
        if (action == "rm") {
            code = runOperation(ctx, device, "delete " + a, [&] { return device.mtpDeleteFile(a); });
            return code != kExitOk ? code : done(ctx, action, {{"path", a}}, "deleted " + a);
        }
        if (action == "mkdir") {
            code = runOperation(ctx, device, "make " + a,
                                [&] { return device.mtpCreateDir(a, b.empty() ? "/" : b); });
            return code != kExitOk ? code : done(ctx, action, {{"name", a}, {"parent", b}}, "made " + a);
        }
        // Only mv is left, since fits admitted just the six actions.
        code = runOperation(ctx, device, "rename " + a, [&] { return device.mtpRenameFile(a, b); });
        return code != kExitOk ? code
                               : done(ctx, action, {{"path", a}, {"name", b}}, "renamed " + a + " to " + b);
    });
}

} // namespace korvelctl
