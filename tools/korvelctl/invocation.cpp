/*
 * Turns korvelctl's arguments into an Invocation with CLI11. Global options and exactly one
 * subcommand are declared with their words bound straight into Invocation fields, with several
 * subcommands sharing `name` and `values`. Parse then fills those fields, and a few cross-option
 * rules that CLI11 cannot express are checked afterwards. Before parsing, a number that follows a
 * bare --sim is glued to it, so the optional count cannot swallow a positional word. Help and
 * errors come back as a ParseOutcome instead of being printed or ending the process, which leaves
 * output and exit status to the caller. splitWords separately cuts one line of a `run` script into
 * words.
 */
#include "korvelctl/invocation.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <CLI/CLI.hpp>

#include "korvelctl/exit_codes.h"
#include "korvelctl/library_log.h"

namespace korvelctl {
namespace {

// Empty text is not a number. Bytes are cast to unsigned char because std::isdigit is undefined
// for negative char values. A sign, as in "-1", makes the word non-numeric.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

// "--sim N" becomes "--sim=N" when N is a number, so that a serial number after a bare --sim stays a
// positional argument.
std::vector<std::string> joinSimCount(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Example: `--sim 3 list` becomes `--sim=3 list`, while `--sim list` stays as it is. The
        // ++i skips the count that was joined.
        if (arg == "--sim" && i + 1 < argc && allDigits(argv[i + 1])) arg += std::string("=") + argv[++i];
        args.push_back(std::move(arg));
    }
    return args;
}

const char* kDescription =
    "korvelctl finds, inspects, controls and upgrades the cameras korvel can reach: USB, network and MTP.\n"
    "With --sim (USB) or --sim-net (network) it runs against built-in simulated cameras, so it works on a\n"
    "machine with no camera. --camera ADDRESS adds a network camera by its address where mDNS does not "
    "reach.";

} // namespace

ParseOutcome parseInvocation(int argc, const char* const* argv, Invocation& inv) {
    CLI::App app{kDescription, "korvelctl"};
    // Exactly one subcommand per invocation; a command line that names none is a parse error.
    app.require_subcommand(1);
    app.footer(exitCodeSummary());

    std::string logLevel = "off";
    app.add_flag("--json", inv.json, "Print JSON for scripts instead of text");
    // The {1} makes a bare --sim mean one camera, while --sim=N (as joinSimCount produces) gives
    // N, checked against 1 to 8.
    app.add_flag("--sim{1}", inv.simCount, "Start N simulated USB cameras (default 1) and use them")
        ->check(CLI::Range(1, 8));
    app.add_option("--sim-net", inv.simNetCount,
                   "Start N simulated network cameras on loopback (real UDP) and add them by address")
        ->check(CLI::Range(1, 8));
    app.add_option(
           "--sim-mtp", inv.simMtpCount,
           "Start N simulated cameras plugged in as portable devices (MTP), each with an empty storage")
        ->check(CLI::Range(1, 8));
    app.add_option("--camera", inv.cameraAddresses,
                   "Add the network camera at this IPv4 address (repeatable), for networks without mDNS")
        ->allow_extra_args(false); // one address per --camera, so a serial number after it stays positional
    app.add_option("--sim-time-scale", inv.simTimeScale,
                   "With simulated cameras: run every wait of the library and the cameras X times as long "
                   "(0.1: ten times faster), e.g. to watch a whole upgrade in seconds")
        ->check(CLI::Range(0.001, 1.0));
    app.add_option("--wait", inv.waitSeconds, "Seconds to wait for cameras to appear")
        ->check(CLI::Range(0.0, 600.0));
    app.add_option("--log-level", logLevel, "Library log lines to print: off, error, warning, info, debug")
        ->check([](const std::string& text) {
            return parseLogLevel(text) ? std::string() : "unknown log level " + text;
        });

    auto command = [&](const char* name, const char* help) {
        auto* sub = app.add_subcommand(name, help);
        // fallthrough lets global options such as --json follow the subcommand name, because
        // options the subcommand does not know are passed up to the main app.
        sub->fallthrough();
        return sub;
    };
    auto serialArg = [&](CLI::App* sub) {
        // Positionals fill in the order they are added. SN therefore comes first unless the
        // subcommand adds ACTION before calling this, as resource and mtp do.
        sub->add_option("SN", inv.serial, "Serial number of the camera")->required();
    };

    command("list", "List every camera: link, serial number, name, model, firmware, IP");
    serialArg(command("info", "Show everything korvel knows about one camera"));
    command("controls", "List the controls that get and set know");

    auto* get = command("get", "Read a control, e.g. `get SN brightness`");
    serialArg(get);
    get->add_option("CONTROL", inv.name, "Control name (see `controls`)")->required();

    auto* set = command("set", "Change a control, e.g. `set SN zoom 2.0`");
    serialArg(set);
    set->add_option("CONTROL", inv.name, "Control name (see `controls`)")->required();
    // The value is a vector, so it takes every remaining word, as in `set SN zoom 2.0`.
    set->add_option("VALUE", inv.values, "New value")->required();

    auto* status =
        command("status", "Show a camera's status; --watch prints reports and events as they arrive");
    serialArg(status);
    status->add_flag("--watch", inv.watch, "Keep printing until stopped");
    status->add_option("--duration", inv.durationSeconds, "With --watch: stop after this many seconds")
        ->check(CLI::Range(0.0, 86400.0));
    status->add_option("--count", inv.count, "With --watch: stop after this many reports and events")
        ->check(CLI::Range(0, 1000000));

    auto* preset = command("preset", "Gimbal presets: list | add ID [NAME] | recall ID | delete ID");
    serialArg(preset);
    preset->add_option("ACTION", inv.name, "list, add, recall or delete")
        ->required()
        ->check(CLI::IsMember({"list", "add", "recall", "delete"}));
    preset->add_option("ARGS", inv.values, "The action's arguments");

    auto* gimbal =
        command("gimbal", "Gimbal: move PAN TILT [ROLL] (speeds) | angle YAW PITCH [ROLL] | stop | reset");
    serialArg(gimbal);
    gimbal->add_option("ACTION", inv.name, "move, angle, stop or reset")
        ->required()
        ->check(CLI::IsMember({"move", "angle", "stop", "reset"}));
    gimbal->add_option("ARGS", inv.values, "The action's arguments")->allow_extra_args();

    auto* package = command("package", "Firmware package files: info FILE | verify FILE | diff OLD NEW OUT | "
                                       "make-sim DIR [VERSION] (no camera needed)");
    package->add_option("ACTION", inv.name, "info, verify, diff or make-sim")
        ->required()
        ->check(CLI::IsMember({"info", "verify", "diff", "make-sim"}));
    package
        ->add_option("FILES", inv.values,
                     "info, verify: the package; diff: the old and new packages and the patch list to write; "
                     "make-sim: the directory to write a package for the simulated cameras into, and its "
                     "version (default 1.2.4.0)")
        ->required()
        ->expected(1, 3);

    auto typeOption = [&](CLI::App* sub) {
        // Shared by upgrade and log. When left unset, upgradeType stays empty, which means the
        // library's choice.
        sub->add_option("--type", inv.upgradeType,
                        "How packages reach the camera: uvc (patched over USB), mtp (copied over MTP), mixed "
                        "(upgrade system over USB, main system over MTP); default: the library's choice")
            ->check(CLI::IsMember({"uvc", "mtp", "mixed"}));
    };
    auto* upgrade = command("upgrade", "Upgrade a camera's firmware, showing its progress");
    serialArg(upgrade);
    upgrade->add_option("FIRMWARE", inv.values, "The firmware package (or a bundle of packages)")
        ->required()
        ->expected(1);
    typeOption(upgrade);
    upgrade->add_flag("--force", inv.force, "Upgrade even when the camera already runs that version");
    upgrade->add_option("--work-dir", inv.workDir,
                        "Directory for packages, patches and images read from the camera (default: a "
                        "temporary one, removed afterwards)");
    upgrade->add_option(
        "--patch-dir", inv.patchDir,
        "Directory of the programs an upgrade puts on the camera (default: the work directory)");

    auto* log = command("log", "Fetch a camera's log archive into DIR");
    serialArg(log);
    log->add_option("DIR", inv.values, "Where the archive goes")->required()->expected(1);
    typeOption(log);

    auto* resource =
        command("resource", "A resource slot's mask image or loop video: get SN SLOT mask|loop FILE | put SN "
                            "SLOT mask|loop FILE (USB link)");
    // ACTION is added before SN here, which gives the `resource get SN ...` order.
    resource->add_option("ACTION", inv.name, "get or put")->required()->check(CLI::IsMember({"get", "put"}));
    serialArg(resource);
    // Exactly three words, so slot, kind and file sit at fixed indexes in `values`.
    resource->add_option("SLOT KIND FILE", inv.values, "Slot 0-3, mask or loop, and the local file")
        ->required()
        ->expected(3);

    auto* thumbnail = command("thumbnail", "Fetch the thumbnail of a resource slot into FILE (USB link)");
    serialArg(thumbnail);
    thumbnail->add_option("SLOT FILE", inv.values, "Slot 0-3 and the local file")->required()->expected(2);

    auto* mtp =
        command("mtp", "Files of a camera on the MTP link: ls SN [DIR] | get SN PATH LOCAL | put SN LOCAL "
                       "[DIR] | rm SN PATH | mkdir SN NAME [PARENT] | mv SN PATH NEWNAME");
    mtp->add_option("ACTION", inv.name, "ls, get, put, rm, mkdir or mv")
        ->required()
        ->check(CLI::IsMember({"ls", "get", "put", "rm", "mkdir", "mv"}));
    serialArg(mtp);
    mtp->add_option("PATHS", inv.values, "The action's paths");

    auto* run = command("run", "Run the commands of FILE, one per line, on the same cameras ('-': stdin)");
    // run takes no SN; it needs only the script path.
    run->add_option("FILE", inv.script, "Commands without the leading korvelctl; # starts a comment line")
        ->required();

    // argv[0], the program name, is left out because the vector overload of parse takes the
    // arguments only.
    std::vector<std::string> args = joinSimCount(argc, argv);
    std::reverse(args.begin(), args.end()); // CLI11 takes the arguments in reverse order
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // exit() writes the help of the (sub)command asked for, or the error with a hint.
        std::ostringstream out;
        std::ostringstream err;
        // A help request makes exit() return 0 with the text in `out`. For every other error only
        // e.what() is returned, and whatever exit() wrote to `err` is dropped.
        if (app.exit(e, out, err) == 0) return {ParseOutcome::Help, out.str()};
        return {ParseOutcome::Error, e.what()};
    }
    // Only the chosen subcommand is returned, and exactly one is required, so this records its
    // name.
    for (const auto* sub : app.get_subcommands())
        inv.command = sub->get_name();
    // The optional cannot be empty here: the default "off" parses, and any other text had to pass
    // the check above.
    inv.logLevel = *parseLogLevel(logLevel);
    // Zero means no limit, so only positive values are refused without --watch; `status SN --count
    // 0` is accepted.
    if (!inv.watch && (inv.durationSeconds > 0 || inv.count > 0))
        return {ParseOutcome::Error, "--duration and --count go with --watch"};
    // This compares against the default exactly, so giving 1.0 without simulated cameras passes
    // unnoticed.
    if (inv.simTimeScale != 1.0 && inv.simulatedCount() == 0)
        return {ParseOutcome::Error, "--sim-time-scale goes with --sim, --sim-net or --sim-mtp"};
    return {};
}

// Walks the line once and keeps the open quote character in `quote`. Inside quotes every
// character, backslash included, is taken literally until the same quote comes back. Quotes can
// join a word, so ab"c d" gives the single word abc d, and '' alone gives an empty word because
// inWord is set.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no guaranteed contents, so it is cleared before reuse.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // On this failure `words` keeps the words already completed. The message names the quote, for
    // example: unterminated ' quote.
    if (quote) {
        error = std::string("unterminated ") + quote + " quote";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

} // namespace korvelctl
