#pragma once
// tovikset-cli's command line: the command and its inputs, the link options and the output. Pure:
// words in, options or the reason they are refused out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Command { Scan, Search, Read, Send, History };
enum class Format { Json, Csv };

struct Options {
    Command command = Command::Scan;

    // scan: the range of primary addresses, and "Use SND_NKE" (also for read --address)
    int from = 0;
    int to = 250;
    bool sndNke = false;
    // search: the digit order, and the ID typed under "By Secondary address:" (the wildcard ID
    // searches the whole bus, a complete ID selects that one meter)
    bool lsb = false;
    std::string mask = "FFFFFFFF";
    // read: one meter by its primary address or by its secondary ID; full adds the report.
    // history: the meter's ID as the table shows it.
    std::optional<int> address;
    std::string id;
    bool full = false;
    // send: the custom command's text, sent as it is with ascii, else read as hex bytes
    std::string text;
    bool ascii = false;
    // history: the readings from this time on (UTC, milliseconds since 1970)
    std::optional<std::int64_t> sinceMs;

    // The link; what is not given comes from the settings file.
    std::optional<std::string> port;
    std::optional<int> baud;
    std::optional<std::string> parity;  // "Even", "Odd" or "None", as the settings hold it
    std::optional<int> timeoutMs;
    std::optional<int> retry;
    bool fast = false;   // "Fast replies"
    bool multi = false;  // "Multi-telegram mode"
    std::optional<std::string> ini;
    bool sim = false;       // the demonstration network in virtual time instead of real ports
    int gatewayWaitS = 30;  // how long the dial-in gateway link waits for a gateway to call

    // The account a real link needs (the simulated network needs none); the password is never an
    // option. Without accounts, the program's own accounts file.
    std::optional<std::string> user;
    std::optional<std::string> accounts;

    // Publishing: each meter's JSON object to PREFIX/<ID> on this broker ("HOST" or "HOST:PORT");
    // the broker's password comes from the environment, never from an option.
    std::optional<std::string> mqtt;
    std::string topic = "tovikset";
    std::optional<std::string> mqttUser;

    // The readings history: every reading a command makes is stored in this database; history
    // prints what it holds.
    std::optional<std::string> db;

    // Output
    Format format = Format::Json;
    bool quiet = false;
    std::optional<std::string> logFile;
};

struct Parsed {
    std::optional<Options> options;  // empty for --help, --version and a refused command line
    bool help = false;
    bool version = false;
    std::string error;  // why the command line is refused, naming the option or word at fault
};

// The words after the program's name.
Parsed parseCommandLine(const std::vector<std::string>& args);

// The one-line reminder printed after a refused command line.
extern const char* const kUsageLine;
// The whole help text (--help).
extern const char* const kHelp;
// Every option the command line takes, as typed ("--from"), and whether it takes a value.
struct OptionName {
    std::string_view name;
    bool takesValue;
};
std::vector<OptionName> optionNames();

}  // namespace cli
