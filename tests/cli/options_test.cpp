// The command line: what each command takes, and every refusal names the option or word at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/cli_options.h"

namespace {

using cli::Command;
using cli::parseCommandLine;
using Args = std::vector<std::string>;

// Each row is a full command line that must be refused. Number limits are tried just outside their
// range: 299 and 30001 for a timeout of 300 to 30000, 256 for an address up to 255, 10 for a retry
// count up to 9. The row with only --port COM1 shows that an option's value is not mistaken for
// the command.
TEST(CliOptions, RefusalsNameWhatIsWrong) {
    const struct {
        // The words as typed after the program name; the first one may already be an option or the
        // command.
        Args args;
        const char* error;  // the start of the reason
    } cases[] = {
        {{}, "no command"},
        {{"--port", "COM1"}, "no command"},
        {{"scna"}, "unknown command 'scna'"},
        {{"scan", "read"}, "a second command 'read'"},
        {{"scan", "--bogus"}, "unknown option '--bogus'"},
        {{"scan", "--from"}, "--from needs a value"},
        {{"scan", "--from", "256"}, "--from '256': needs a primary address from 0 to 255"},
        {{"scan", "--to", "x"}, "--to 'x': "},
        {{"scan", "--fast=1"}, "--fast takes no value"},
        {{"scan", "--baud", "1200"}, "--baud '1200': needs 300, 2400, 4800, 9600 or 19200"},
        {{"scan", "--parity", "mark"}, "--parity 'mark': needs even, odd or none"},
        {{"scan", "--timeout", "299"}, "--timeout '299': needs milliseconds from 300 to 30000"},
        {{"scan", "--timeout", "30001"}, "--timeout '30001'"},
        {{"scan", "--retry", "10"}, "--retry '10': needs a count from 0 to 9"},
        {{"scan", "--format", "xml"}, "--format 'xml': needs json or csv"},
        {{"scan", "--lsb"}, "--lsb does not go with scan"},
        {{"search", "--from", "3"}, "--from does not go with search"},
        {{"send", "--hex", "10", "--full"}, "--full does not go with send"},
        {{"search", "--mask", "1234FFFF"}, "--mask '1234FFFF': needs FFFFFFFF"},
        {{"search", "--mask", "1234567"}, "--mask '1234567'"},
        {{"read"}, "read needs --address A or --id ID"},
        {{"read", "--address", "1", "--id", "12345678"}, "read takes one of --address and --id"},
        {{"read", "--address", "-1"}, "--address '-1'"},
        {{"read", "--id", "1234567F"}, "--id '1234567F': needs a secondary ID of 8 digits"},
        {{"send"}, "send needs --hex TEXT or --ascii TEXT"},
        {{"send", "--hex", "10", "--ascii", "x"}, "send takes one of --hex and --ascii"},
        // The custom command's own checks, before anything is opened.
        {{"send", "--hex", "7b"}, "--hex '7b': Wrong custom hex command, 0..F uppercase allowed"},
        {{"send", "--hex", "1"}, "--hex '1': Wrong custom hex command, 2 symbols at least..."},
        {{"send", "--ascii", std::string(251, 'x')}, "--ascii '"},
        {{"scan", "--user"}, "--user needs a value"},
        {{"scan", "--user="}, "--user '': needs a user name"},
        {{"scan", "--accounts", ""}, "--accounts '': needs a file name"},
        {{"scan", "--mqtt", ":1883"}, "--mqtt ':1883': needs HOST or HOST:PORT"},
        {{"scan", "--mqtt", "broker:0"}, "--mqtt 'broker:0'"},
        {{"scan", "--mqtt", "broker:x"}, "--mqtt 'broker:x'"},
        {{"scan", "--mqtt", "b", "--topic", "a/#"}, "--topic 'a/#': needs a topic prefix"},
        {{"scan", "--mqtt", "b", "--topic", "a/"}, "--topic 'a/'"},
        {{"scan", "--topic", "home"}, "--topic needs --mqtt HOST[:PORT]"},
        {{"scan", "--mqtt-user", "me"}, "--mqtt-user needs --mqtt HOST[:PORT]"},
        {{"history", "--id", "12345678"}, "history needs --db FILE"},
        {{"--db", "r.sqlite", "history"}, "history needs --id ID"},
        {{"--db", "r.sqlite", "history", "--id", "1234567"},
         "--id '1234567': needs a meter ID of 8 characters"},
        {{"--db", "r.sqlite", "history", "--id", "1234567G"}, "--id '1234567G': needs a meter ID"},
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--since", "2026-12-20T10"},
         "--since '2026-12-20T10': "},
        // History reads a file: no link, no account, no bus command's option.
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--port", "COM1"},
         "--port does not go with history"},
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--sim"}, "--sim does not go with history"},
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--user", "tech"},
         "--user does not go with history"},
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--format", "csv"},
         "--format does not go with history"},
        {{"--db", "r.sqlite", "history", "--id", "12345678", "--full"}, "--full does not go with history"},
        {{"scan", "--since", "2026-12-20"}, "--since does not go with scan"},
        {{"scan", "--db", ""}, "--db '': needs a file name"},
    };
    for (const auto& c : cases) {
        const cli::Parsed p = parseCommandLine(c.args);
        std::string line;
        // The arguments are joined into one line so that a failing row can be told from the others
        // in the output.
        for (const auto& a : c.args) line += a + " ";
        // A refused line yields neither options nor a help request, so a caller cannot go on with
        // half-parsed values.
        EXPECT_FALSE(p.options) << line;
        EXPECT_FALSE(p.help) << line;
        // A search backwards from position 0 can match only at the very start, so this is a prefix
        // test: 0 when the reason begins with the expected text, npos otherwise. Short rows such
        // as "--ascii '" therefore leave the rest of the message unchecked.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << line << "-> " << p.error;
    }
}

// Each block parses a line of its own and shares nothing with the others. The options are asserted
// before they are read, and a failed assertion leaves the whole test, so later blocks then do not
// run.
TEST(CliOptions, EachCommandWithItsInputs) {
    {
        const auto p = parseCommandLine({"scan"});
        ASSERT_TRUE(p.options);
        EXPECT_EQ(p.options->command, Command::Scan);
        EXPECT_EQ(p.options->from, 0);
        EXPECT_EQ(p.options->to, 250);
        // An option that was not given stays empty instead of taking a default here. The parser so
        // keeps "not given" apart from a given value, even from a zero as in --retry 0 below.
        EXPECT_FALSE(p.options->port || p.options->baud || p.options->timeoutMs || p.options->retry ||
                     p.options->ini);
        EXPECT_EQ(p.options->format, cli::Format::Json);
    }
    {
        // Options before and after the command, --name=value, hexadecimal numbers, any letter case.
        const auto p =
            parseCommandLine({"--port=/dev/ttyUSB0", "scan", "--from", "20", "--to=0x0A", "--snd-nke",
                              "--baud", "9600", "--parity", "NONE", "--timeout", "1000", "--retry", "0",
                              "--fast", "--multi", "-q", "--format", "csv"});
        ASSERT_TRUE(p.options) << p.error;
        const cli::Options& o = *p.options;
        // Both notations end up as plain numbers: 20 is decimal and 0x0A is 10, and the two ends
        // are stored in the order given.
        EXPECT_EQ(o.from, 20);
        EXPECT_EQ(o.to, 10);  // a reversed range is the scan's to swap
        EXPECT_TRUE(o.sndNke && o.fast && o.multi && o.quiet);
        EXPECT_EQ(o.port, "/dev/ttyUSB0");
        EXPECT_EQ(o.baud, 9600);
        // The value is matched without regard to case but stored in one fixed spelling, so NONE
        // becomes None and later code compares against a single form.
        EXPECT_EQ(o.parity, "None");
        EXPECT_EQ(o.timeoutMs, 1000);
        // An empty optional never equals 0, so this also proves that the zero was recorded as
        // given.
        EXPECT_EQ(o.retry, 0);
        EXPECT_EQ(o.format, cli::Format::Csv);
    }
    {
        const auto p = parseCommandLine({"search", "--lsb"});
        ASSERT_TRUE(p.options);
        EXPECT_EQ(p.options->command, Command::Search);
        EXPECT_TRUE(p.options->lsb);
        // Without --mask the mask is eight F digits, the form that the refusal of 1234FFFF asks
        // for.
        EXPECT_EQ(p.options->mask, "FFFFFFFF");
    }
    {
        const auto p = parseCommandLine({"read", "--id", "12345678", "--full"});
        ASSERT_TRUE(p.options);
        EXPECT_EQ(p.options->id, "12345678");
        // --id leaves the address empty, which is how the two ways to name a meter are told apart;
        // giving both is refused in the table above.
        EXPECT_FALSE(p.options->address);
        EXPECT_TRUE(p.options->full);
    }
    {
        const auto p = parseCommandLine({"read", "--address", "254", "--snd-nke"});
        ASSERT_TRUE(p.options);
        // 254 lies above the 250 at which a scan ends by default, yet a read may name it.
        EXPECT_EQ(p.options->address, 254);
    }
    {
        const auto hex = parseCommandLine({"send", "--hex", "10 7B 01 7C 16"});
        ASSERT_TRUE(hex.options);
        // The text is kept as typed, spaces included, and is not turned into bytes here.
        // Lower-case digits are refused, as the 7b row above shows.
        EXPECT_EQ(hex.options->text, "10 7B 01 7C 16");
        EXPECT_FALSE(hex.options->ascii);
        const auto ascii = parseCommandLine({"send", "--ascii", "AT+VER?"});
        ASSERT_TRUE(ascii.options);
        // Both forms of send share the text field, so this flag alone tells how the text is to be
        // read.
        EXPECT_TRUE(ascii.options->ascii);
    }
    {
        const auto p = parseCommandLine({"--user", "tech", "--accounts", "a.dat", "scan"});
        ASSERT_TRUE(p.options);
        EXPECT_EQ(p.options->user, "tech");
        // The name is only recorded: the line parses although the test creates no such file.
        EXPECT_EQ(p.options->accounts, "a.dat");
    }
    {
        // The meter's ID as the table shows it, in either letter case; --db with a bus command too.
        const auto p = parseCommandLine(
            {"--db", "r.sqlite", "-q", "history", "--id", "4567890a", "--since", "2026-12-20"});
        ASSERT_TRUE(p.options) << p.error;
        EXPECT_EQ(p.options->command, Command::History);
        // History takes letters A to F in the ID and stores them in upper case. This is wider than
        // read, whose --id must be 8 digits and refuses 1234567F.
        EXPECT_EQ(p.options->id, "4567890A");
        EXPECT_EQ(p.options->db, "r.sqlite");
        // A date alone means its first moment in UTC: 2026-12-20 is day 20807 after 1970-01-01,
        // and 20807 times 86,400,000 ms gives this number.
        EXPECT_EQ(p.options->sinceMs, 1'797'724'800'000);
        // Without --since the field is empty, not 0, so no start time is told apart from a start
        // at 1970.
        EXPECT_FALSE(parseCommandLine({"--db", "r.sqlite", "history", "--id", "12345678"}).options->sinceMs);
        const auto scan = parseCommandLine({"--sim", "--db", "r.sqlite", "scan"});
        ASSERT_TRUE(scan.options) << scan.error;
        EXPECT_EQ(scan.options->db, "r.sqlite");
    }
    // A help request sets its own flag, and -h needs no command, where other lines without one are
    // refused.
    EXPECT_TRUE(parseCommandLine({"scan", "--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"scan", "--version"}).version);
}

// The help text names every option the command line takes, and each option with a value says
// its default (or that it has none) on its line or the next.
TEST(CliOptions, HelpListsEveryOptionWithItsDefault) {
    const std::string help = cli::kHelp;
    // The names come from the parser's own list, so an option added there without a help entry
    // fails here.
    for (const auto& option : cli::optionNames()) {
        const std::string name(option.name);
        std::size_t at = std::string::npos;
        // The search steps past each hit that is only part of a longer word and goes on from
        // there; when nothing more is found, the position stays npos.
        for (std::size_t from = 0; (from = help.find(name, from)) != std::string::npos; from += name.size()) {
            // A name that ends the help text is treated as if a newline followed it, which avoids
            // reading past the end.
            const char after = from + name.size() < help.size() ? help[from + name.size()] : '\n';
            // "--to" is not found inside "--total"; the option is a word of its own.
            if (after == ' ' || after == '\n' || after == ']') {
                at = from;
                break;
            }
        }
        // The test must stop here when the name is missing, since the line bounds below are worked
        // out from this position.
        ASSERT_NE(at, std::string::npos) << name;
        if (!option.takesValue) continue;
        // On the first line of the help there is no newline before the name; npos plus 1 then
        // wraps to 0, which is the start of the text.
        const std::size_t lineStart = help.rfind('\n', at) + 1;
        // The inner search finds the end of the option's line and the outer one the end of the
        // line after it, so the two lines are examined together.
        const std::size_t lineEnd = help.find('\n', help.find('\n', at) + 1);
        const std::string lines = help.substr(lineStart, lineEnd - lineStart);
        EXPECT_NE(lines.find("default"), std::string::npos) << name << ":\n" << lines;
    }
}

}  // namespace
