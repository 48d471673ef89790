/*
 * Turns the argument list into checked Options, or into a request for help or version, or into an
 * error text. A single table, optionRows(), says for the options which commands they go with and
 * how their value is checked and stored. parseCommandLine() walks the arguments once, letting the
 * table's setters fill the Options, and then makes the checks that depend on the whole line, so
 * options may stand before or after the command. The first mistake found ends the parsing, and no
 * half-filled Options are handed out.
 */
#include "tools/cli/cli_options.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "common/text.h"
#include "history/history.h"
#include "operations/custom_command.h"
#include "platform/serial_port.h"
#include "tools/cli/mqtt_publisher.h"

namespace cli {

const char* const kUsageLine =
    "usage: tovikset-cli [options] scan|search|read|send|history ...   (tovikset-cli --help for more)";

// This text is written by hand, not built from optionRows(), so a changed range, name or scope has
// to be changed in both places; the 300 to 30000 of --timeout, for example, stands here and in its
// table row.
const char* const kHelp =
    "usage: tovikset-cli [options] scan|search|read|send|history ...\n"
    "The program's bus operations and readings history without a window; one JSON object per meter\n"
    "(or reading) on standard output, the event log on standard error.\n"
    "\n"
    "  scan [--from A] [--to B] [--snd-nke]   primary scan of A..B (default --from 0 --to 250)\n"
    "  search [--lsb] [--mask FFFFFFFF]       secondary search (default: MSB order unless --lsb,\n"
    "                                         --mask FFFFFFFF, the whole bus); a complete ID as the\n"
    "                                         mask selects and reads that one meter\n"
    "  read --address A | --id ID [--full]    one meter (no default); --full adds the detailed\n"
    "                                         report's rows\n"
    "  send --hex \"10 7B 01 7C 16\" | --ascii TEXT   the custom command (no default); prints the answer\n"
    "  history --id ID [--since TIME]         the meter's readings kept in the --db FILE, oldest\n"
    "                                         first, one JSON object each (default: all of them);\n"
    "                                         TIME is YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC;\n"
    "                                         needs no bus and no account\n"
    "\n"
    "Link (default: what is not given comes from the settings file):\n"
    "  --port DEVICE        serial port: COMn or a device path (/dev/ttyUSB0)\n"
    "                       (default: the settings file's)\n"
    "  --baud N             300, 2400, 4800, 9600 or 19200 (default: the settings file's)\n"
    "  --parity P           even, odd or none (default: the settings file's)\n"
    "  --timeout MS         response timeout, 300 to 30000 (default: the settings file's)\n"
    "  --retry N            repeats of an unanswered request, 0 to 9 (default: the settings file's)\n"
    "  --fast               Fast replies: a wait ends as soon as the reply is complete\n"
    "                       (default: the settings file's)\n"
    "  --multi              multi-telegram mode for a read (default: off)\n"
    "  --snd-nke            Use SND_NKE (scan, read --address) (default: off)\n"
    "  --ini FILE           the settings file to take the link and the TCP links from\n"
    "                       (default: tovikset.ini beside this program)\n"
    "  --gateway-wait S     with the dial-in gateway link, how long to wait for a gateway\n"
    "                       (default: 30)\n"
    "  --sim                the simulated demonstration network, in virtual time; needs no\n"
    "                       account (default: off)\n"
    "Account (a real link needs one with the device permission):\n"
    "  --user NAME          the account's user name (no default); the password is read from\n"
    "                       standard input when it is not a terminal, else asked for\n"
    "  --accounts FILE      the accounts file (default: files/users.dat beside this program)\n"
    "Publishing (besides standard output):\n"
    "  --mqtt HOST[:PORT]   each meter's JSON object to an MQTT broker, QoS 1 (default: none;\n"
    "                       port 1883)\n"
    "  --topic PREFIX       the topic is PREFIX/<ID> (default: tovikset)\n"
    "  --mqtt-user NAME     the broker's user name (default: none); the password is taken from\n"
    "                       the environment variable TOVIKSET_MQTT_PASSWORD\n"
    "Readings history:\n"
    "  --db FILE            also store every reading the command makes in the SQLite database FILE\n"
    "                       (the window's readings.sqlite, say; created when missing; several\n"
    "                       programs may write one at once) (default: none)\n"
    "Output:\n"
    "  --format json|csv    one JSON object per meter, or the meter table's export lines\n"
    "                       (default: json)\n"
    "  --quiet              no event log (default: the event log on standard error)\n"
    "  --log FILE           the event log appended to FILE instead of standard error\n"
    "                       (default: none)\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Exit status: 0 the operation ran, 1 the link could not be opened, the MQTT broker not\n"
    "reached or the history not read, 2 a bad command line, 3 access refused, 130 stopped by\n"
    "Ctrl+C (what was found has been printed).\n";

namespace {

// The order must be that of the Command enumerators: parseCommandLine() casts a position in this
// array to a Command, and casts back to name the command in an error.
constexpr std::string_view kCommands[] = {"scan", "search", "read", "send", "history"};

// A whole number within min..max, or nullopt.
std::optional<int> number(const std::string& text, long long min, long long max) {
    // The range is checked before the value is narrowed to int, so 4294967296 for a range of 0 to
    // 255 is refused and cannot wrap round to 0. The limits passed in must themselves fit an int.
    const auto n = common::parseInt(text);
    if (!n || *n < min || *n > max) return std::nullopt;
    return static_cast<int>(*n);
}

bool allDigits(const std::string& text) {
    // An empty text passes as well, so the callers test for a length of 8 along with this.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A meter ID as the table shows it: eight BCD digits, or hexadecimal ones a meter may send.
bool meterId(const std::string& text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

// Which commands an option belongs to (the link and output options belong to all bus commands).
enum Scope : unsigned { kScan = 1, kSearch = 2, kRead = 4, kSend = 8, kAll = 15, kHistory = 16 };

// Gives the one bit that parseCommandLine() tests against an option's scope. kAll is 1 + 2 + 4 + 8
// and leaves out the 16 of kHistory, so an option that history shall accept too has to name
// kHistory beside it, as --db, --quiet and --log do.
unsigned scopeOf(Command c) {
    switch (c) {
        case Command::Scan:
            return kScan;
        case Command::Search:
            return kSearch;
        case Command::Read:
            return kRead;
        case Command::Send:
            return kSend;
        case Command::History:
            return kHistory;
    }
    return kAll;
}

// An option: a switch sets its member; an option with a value checks and sets it, returning what
// is wrong with the value, or "".
struct OptionRow {
    std::string_view name;
    // Scope bits joined with |, such as 1 | 4 = 5 for an option of both scan and read.
    unsigned scope;
    // Set for a switch and null for an option with a value. parseCommandLine() decides by this
    // alone whether to take a value, so a row without a flag must have a setter.
    bool Options::*flag = nullptr;
    // The returned text is put after the option and its value, so it has to read on from there:
    // "--retry '12': needs a count from 0 to 9".
    std::function<std::string(Options&, const std::string& value)> set;
};

using Setter = std::function<std::string(Options&, const std::string&)>;

// A whole number within min..max into `member` (an int or an optional one).
template <typename Member>
Setter integer(Member Options::*member, const char* what, long long min, long long max) {
    // The setter lives on in the static table after this call has returned, so it captures by
    // value; `what` is only a pointer and must be a string literal.
    return [member, what, min, max](Options& o, const std::string& v) {
        const auto n = number(v, min, max);
        if (!n)
            return std::string("needs ") + what + " from " + std::to_string(min) + " to " +
                   std::to_string(max);
        o.*member = *n;
        return std::string();
    };
}

// A text that may not be empty.
Setter text(std::optional<std::string> Options::*member, const char* what) {
    return [member, what](Options& o, const std::string& v) {
        // An empty value can arrive as "--port=" or as an empty quoted argument. Refusing it keeps
        // a set member from meaning an empty name.
        if (v.empty()) return std::string("needs ") + what;
        o.*member = v;
        return std::string();
    };
}

// The custom command's text, checked as the window checks it before anything is opened.
Setter commandText(bool ascii) {
    return [ascii](Options& o, const std::string& v) {
        // The limit counts characters as typed, for hex too: "10 7B 01 7C 16" is 14 characters
        // although it stands for 5 bytes.
        if (v.empty() || v.size() > 250) return std::string("needs 1 to 250 characters");
        if (!ascii)
            if (const auto hex = ops::parseHexCommand(v); !hex.error.empty()) return hex.error;
        // Hex is only checked above; what is kept is the typed text, with `ascii` telling how to
        // read it. --hex and --ascii write the same two members, so one would overwrite the other
        // if parseCommandLine() did not refuse the pair.
        o.text = v;
        o.ascii = ascii;
        return std::string();
    };
}

// Built on the first call and kept until the program ends, so the row pointers that findOption()
// returns stay valid. Names must be unique, as the search stops at the first match.
const std::vector<OptionRow>& optionRows() {
    static const std::vector<OptionRow> rows{
        {"--from", kScan, nullptr, integer(&Options::from, "a primary address", 0, 255)},
        {"--to", kScan, nullptr, integer(&Options::to, "a primary address", 0, 255)},
        {"--snd-nke", kScan | kRead, &Options::sndNke, {}},
        {"--lsb", kSearch, &Options::lsb, {}},
        {"--mask", kSearch, nullptr,
         [](Options& o, const std::string& v) {
             // Only the full wildcard in capitals or eight decimal digits pass: "12345678" is
             // accepted, "1234FFFF" and "ffffffff" are not.
             if (v != "FFFFFFFF" && (v.size() != 8 || !allDigits(v)))
                 return std::string("needs FFFFFFFF (the whole bus) or a complete ID of 8 digits");
             o.mask = v;
             return std::string();
         }},
        {"--address", kRead, nullptr, integer(&Options::address, "a primary address", 0, 255)},
        // Checked with the command: read takes a secondary ID, history a meter's ID.
        {"--id", kRead | kHistory, nullptr,
         [](Options& o, const std::string& v) {
             // The command may still follow on the line, so it is not yet known which form of ID
             // applies.
             o.id = v;
             return std::string();
         }},
        {"--since", kHistory, nullptr,
         [](Options& o, const std::string& v) {
             o.sinceMs = history::parseUtcTime(v);
             if (!o.sinceMs) return std::string("needs YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC");
             return std::string();
         }},
        {"--db", kAll | kHistory, nullptr, text(&Options::db, "a file name")},
        {"--full", kRead, &Options::full, {}},
        {"--hex", kSend, nullptr, commandText(false)},
        {"--ascii", kSend, nullptr, commandText(true)},
        {"--port", kAll, nullptr, text(&Options::port, "a port name")},
        {"--baud", kAll, nullptr,
         [](Options& o, const std::string& v) {
             const auto n = common::parseInt(v);
             const auto& rates = platform::kBaudRates;
             // The value is compared with the list while still wide, so the cast below can only
             // meet a listed rate. The message repeats the rates by hand and has to follow the
             // list.
             if (!n || std::find(rates.begin(), rates.end(), *n) == rates.end())
                 return std::string("needs 300, 2400, 4800, 9600 or 19200");
             o.baud = static_cast<int>(*n);
             return std::string();
         }},
        {"--parity", kAll, nullptr,
         [](Options& o, const std::string& v) {
             for (const char* p : {"Even", "Odd", "None"})
                 if (common::equalsNoCase(v, p)) {
                     // The table's spelling is stored, not the user's, so "EVEN" and "even" both
                     // become "Even".
                     o.parity = p;
                     return std::string();
                 }
             return std::string("needs even, odd or none");
         }},
        {"--timeout", kAll, nullptr, integer(&Options::timeoutMs, "milliseconds", 300, 30000)},
        {"--retry", kAll, nullptr, integer(&Options::retry, "a count", 0, 9)},
        {"--fast", kAll, &Options::fast, {}},
        {"--multi", kAll, &Options::multi, {}},
        {"--ini", kAll, nullptr, text(&Options::ini, "a file name")},
        {"--gateway-wait", kAll, nullptr, integer(&Options::gatewayWaitS, "seconds", 1, 3600)},
        {"--sim", kAll, &Options::sim, {}},
        {"--user", kAll, nullptr, text(&Options::user, "a user name")},
        {"--accounts", kAll, nullptr, text(&Options::accounts, "a file name")},
        {"--mqtt", kAll, nullptr,
         [](Options& o, const std::string& v) {
             // The parsed broker is used only as a test here; the text is stored as it was typed.
             if (!parseBroker(v)) return std::string("needs HOST or HOST:PORT (port 1 to 65535)");
             o.mqtt = v;
             return std::string();
         }},
        {"--topic", kAll, nullptr,
         [](Options& o, const std::string& v) {
             // The ID is appended as the last level; wildcards are no topic to publish to.
             if (v.empty() || v.find_first_of("+#") != std::string::npos || v.back() == '/')
                 return std::string("needs a topic prefix without + or # and not ending with /");
             o.topic = v;
             return std::string();
         }},
        {"--mqtt-user", kAll, nullptr, text(&Options::mqttUser, "a user name")},
        {"--format", kAll, nullptr,
         [](Options& o, const std::string& v) {
             // Capitals matter here, unlike for --parity: "JSON" is refused.
             if (v == "json")
                 o.format = Format::Json;
             else if (v == "csv")
                 o.format = Format::Csv;
             else
                 return std::string("needs json or csv");
             return std::string();
         }},
        {"--quiet", kAll | kHistory, &Options::quiet, {}},
        {"--log", kAll | kHistory, nullptr, text(&Options::logFile, "a file name")},
    };
    return rows;
}

const OptionRow* findOption(std::string_view name) {
    // The short form is mapped to the long name before the search, so the later checks see only
    // --quiet. The other short form, -h, does not get here, since parseCommandLine() answers it
    // first.
    if (name == "-q") name = "--quiet";
    for (const auto& row : optionRows())
        if (row.name == name) return &row;
    return nullptr;
}

// An error is told from success by the missing options, so whatever the setters had stored up to
// then is dropped.
Parsed refuse(std::string error) {
    return {.options = std::nullopt, .help = false, .version = false, .error = std::move(error)};
}

}  // namespace

// Works in two passes. The loop recognises commands and options and lets the setters check single
// values; what depends on other arguments waits until the loop is done. Of the later checks, the
// scope test comes before those for read, history and send, so these need not consider options
// that belong to another command.
Parsed parseCommandLine(const std::vector<std::string>& args) {
    Options o;
    std::optional<Command> command;
    std::vector<std::string> given;  // the options given, in order, for the scope check
    std::vector<std::string> sendModes, readTargets;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Answered at once, so later arguments are not looked at, while a mistake before it is
        // still reported instead. As the value of an option it is plain text: "--user --help"
        // gives a user named --help.
        if (arg == "--help" || arg == "-h")
            return {.options = std::nullopt, .help = true, .version = false, .error = {}};
        if (arg == "--version") return {.options = std::nullopt, .help = false, .version = true, .error = {}};
        // Values were already consumed with their option, so a word without a dash can only be a
        // command. An empty argument also lands here and is refused as an unknown command.
        if (arg.rfind("-", 0) != 0) {
            const auto* word = std::find(std::begin(kCommands), std::end(kCommands), arg);
            if (word == std::end(kCommands)) return refuse("unknown command '" + arg + "'");
            if (command) return refuse("a second command '" + arg + "'");
            command = static_cast<Command>(word - std::begin(kCommands));
            continue;
        }
        // --name=value is the same as --name value.
        std::string name = arg, value;
        bool inlineValue = false;
        // Split at the first equals sign, so "--topic=a=b" gives the value "a=b". A single-dash
        // argument is not split, which makes "-q=1" an unknown option.
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionRow* row = findOption(name);
        if (!row) return refuse("unknown option '" + name + "'");
        if (row->flag) {
            if (inlineValue) return refuse(name + " takes no value");
            o.*(row->flag) = true;
        } else {
            if (!inlineValue) {
                if (i + 1 >= args.size()) return refuse(name + " needs a value");
                // The next argument is taken even if it begins with a dash, so "--from -5" reaches
                // the setter and fails on its range instead of being read as an option. Advancing
                // i keeps the loop from visiting the value again.
                value = args[++i];
            }
            // Values are stored at once, so a repeated option overwrites the earlier one: "--from
            // 1 --from 5" leaves 5.
            if (const std::string wrong = row->set(o, value); !wrong.empty())
                return refuse(name + " '" + value + "': " + wrong);
        }
        // The table's name is recorded, not the typed one, so the findOption() call in the scope
        // check finds its row again and cannot return null.
        given.emplace_back(row->name);
        // These lists count occurrences, so giving --hex twice is refused just like --hex together
        // with --ascii.
        if (row->name == "--hex" || row->name == "--ascii") sendModes.push_back(name);
        if (row->name == "--address" || row->name == "--id") readTargets.push_back(name);
    }
    if (!command) return refuse("no command: scan, search, read, send or history");
    // Tested after the loop so that --topic may come before --mqtt.
    if (!o.mqtt)
        for (const std::string& name : given)
            if (name == "--topic" || name == "--mqtt-user") return refuse(name + " needs --mqtt HOST[:PORT]");
    o.command = *command;
    for (const std::string& name : given)
        if (!(findOption(name)->scope & scopeOf(o.command)))
            return refuse(name + " does not go with " + std::string(kCommands[static_cast<int>(o.command)]));
    if (o.command == Command::Read && readTargets.size() != 1)
        return refuse(readTargets.empty() ? "read needs --address A or --id ID"
                                          : "read takes one of --address and --id");
    // Exactly one target is left after the check above, so without an address the ID must be the
    // one given. Read takes decimal digits only: "1234567A" fails here but is a valid ID for
    // history.
    if (o.command == Command::Read && !o.address && (o.id.size() != 8 || !allDigits(o.id)))
        return refuse("--id '" + o.id + "': needs a secondary ID of 8 digits");
    if (o.command == Command::History) {
        if (!o.db) return refuse("history needs --db FILE");
        // Only --id can be in this list for history, as the scope check has already refused
        // --address. A second --id is not refused here; the last one counts.
        if (readTargets.empty()) return refuse("history needs --id ID");
        if (!meterId(o.id)) return refuse("--id '" + o.id + "': needs a meter ID of 8 characters 0-9 or A-F");
        // Both cases are accepted, but the search gets one spelling: "1a2b3c4d" becomes
        // "1A2B3C4D".
        o.id = common::upper(o.id);
    }
    if (o.command == Command::Send && sendModes.size() != 1)
        return refuse(sendModes.empty() ? "send needs --hex TEXT or --ascii TEXT"
                                        : "send takes one of --hex and --ascii");
    return {.options = o, .help = false, .version = false, .error = {}};
}

// Lists the long names, with true for those that take a value. --help and --version are added by
// hand because parseCommandLine() handles them without a table row; the short forms -h and -q are
// left out.
std::vector<OptionName> optionNames() {
    std::vector<OptionName> names;
    for (const auto& row : optionRows()) names.push_back({row.name, row.flag == nullptr});
    names.push_back({"--help", false});
    names.push_back({"--version", false});
    return names;
}

}  // namespace cli
