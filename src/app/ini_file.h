#pragma once
// A settings file in the private-profile format: "[Section]" lines and "Key=Value" lines;
// section and key names match without regard to letter case.
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Dialogs;
}

namespace app {

class IniFile {
public:
    // Reads the file; a missing or unreadable file gives an empty profile.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // A value that is not a valid integer reads as the default.
    long long readInteger(std::string_view section, std::string_view key, long long def) const;
    // A value outside min..max reads as the default too, so a caller can narrow it safely.
    long long readInteger(std::string_view section, std::string_view key, long long def, long long min,
                          long long max) const;
    // readInteger within the range of int.
    int readInt(std::string_view section, std::string_view key, int def) const;
    // Written "1"/"0", read as an integer: non-zero is true.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Writes the profile back, keeping every other line of the file; raises std::runtime_error
    // when the file cannot be written, and then the file on disk is the old one, whole.
    void save() const;

private:
    struct Line {
        std::string text;
        bool isSection = false;
        std::string section;  // for "[x]" lines: x
        std::string key;      // for "key=value" lines: the trimmed key
    };
    // Index of the key's line, or -1.
    int findKey(std::string_view section, std::string_view key) const;

    std::string path_;
    std::vector<Line> lines_;
};

// The warning when the settings file cannot be written, owned by the given window.
void warnNotSaved(platform::Dialogs& dialogs, const std::string& owner);

}  // namespace app
