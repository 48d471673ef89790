/*
 * Keeps a settings file as the list of its lines, so whatever the program does not recognise
 * survives a save. The constructor reads the file once and sorts the lines into sections, keys and
 * the rest. Reads and writes then find a key through findKey, and the integer and boolean forms go
 * through readString and writeString. A write changes the lines in memory and reaches the disk
 * when save is called.
 */
#include "app/ini_file.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "common/replace_file.h"
#include "common/text.h"
#include "platform/dialogs.h"

namespace app {

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        // The stream is binary, so a CRLF file leaves the CR on the line. It is dropped here
        // because save adds CRLF itself; otherwise each round trip would add another CR.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line{text, false, {}, {}};
        // The trimmed copy serves to classify the line, while text keeps the original blanks for
        // save.
        std::string t = common::trim(text);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            line.isSection = true;
            line.section = common::trim(std::string_view(t).substr(1, t.size() - 2));
        } else if (auto eq = t.find('='); eq != std::string::npos && t.front() != ';') {
            // The first '=' splits the line: "a=b=c" has the key a and the value "b=c". A line
            // starting with ';' gets no key, so findKey passes over it.
            line.key = common::trim(std::string_view(t).substr(0, eq));
        }
        lines_.push_back(std::move(line));
    }
}

// The first match wins. When a section name occurs twice in the file, both parts are searched, and
// keys above the first section are not found.
int IniFile::findKey(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.isSection)
            inSection = common::equalsNoCase(line.section, section);
        else if (inSection && !line.key.empty() && common::equalsNoCase(line.key, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const int index = findKey(section, key);
    if (index < 0) return std::string(def);
    const std::string& text = lines_[index].text;
    // findKey returns lines with a key, and those contain '=', so the search for it cannot fail
    // here.
    std::string value = common::trim(std::string_view(text).substr(text.find('=') + 1));
    // Quotes around a whole value are dropped, as the profile functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
    return common::toIntDef(readString(section, key, ""), def);
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def, long long min,
                              long long max) const {
    // Checked in the wide type before anything is narrowed: through readInt, 3000000000 gives the
    // default instead of a wrapped number.
    const auto value = common::parseInt(readString(section, key, ""));
    return value && *value >= min && *value <= max ? *value : def;
}

int IniFile::readInt(std::string_view section, std::string_view key, int def) const {
    return static_cast<int>(readInteger(section, key, def, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string text = std::string(key) + "=" + std::string(value);
    if (const int index = findKey(section, key); index >= 0) {
        // The key keeps the file's spelling, but blanks around it go: " Speed = 9600" set to 2400
        // becomes "Speed=2400".
        lines_[index].text = lines_[index].key + "=" + std::string(value);
        return;
    }
    // Append at the end of the section, or add the section at the end of the file.
    int sectionStart = -1;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && common::equalsNoCase(lines_[i].section, section)) {
            sectionStart = static_cast<int>(i);
            break;
        }
    if (sectionStart < 0) {
        lines_.push_back({"[" + std::string(section) + "]", true, std::string(section), {}});
        lines_.push_back({text, false, {}, std::string(key)});
        return;
    }
    std::size_t insert = sectionStart + 1;
    // Moves past the last line that is not blank, so blank lines before the next section stay
    // below the new key. With "[A]", "x=1", "" and "[B]" the new line goes in at index 2.
    for (std::size_t i = insert; i < lines_.size() && !lines_[i].isSection; ++i)
        if (!common::trim(lines_[i].text).empty()) insert = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), {text, false, {}, std::string(key)});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::save() const {
    namespace fs = std::filesystem;
    // With an error code a missing file raises nothing; the permission test is skipped and the
    // file can be created.
    std::error_code ec;
    // A file marked read-only is not overwritten, whoever runs the program.
    auto status = fs::status(path_, ec);
    if (!ec && fs::exists(status) &&
        (status.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
            fs::perms::none)
        throw std::runtime_error("Settings file is read-only: " + path_);
    std::string text;
    for (const auto& line : lines_) text += line.text + "\r\n";
    // Written beside the file and renamed over it, so a full disk leaves the old settings whole.
    try {
        common::replaceFile(path_, text);
    } catch (const common::ReplaceFileError& e) {
        // Turned into the exception type the header promises, so callers need to know just one.
        throw std::runtime_error(e.what());
    }
}

void warnNotSaved(platform::Dialogs& dialogs, const std::string& owner) {
    dialogs.messageBox({.owner = owner,
                        .text = "Settings will not be saved, no write permission",
                        .caption = "Saving settings",
                        .icon = platform::Icon::Warning,
                        .buttons = platform::Buttons::Ok});
}

}  // namespace app
