// The rows of settings keys: each names a real holder, and every key survives a save and a load.
#include "app/settings_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "common/text.h"
#include "program.h"

namespace {

using app::SettingHolder;
using app::SettingRow;

// A table of rows together with the objects its rows read and write; the name only labels
// failures.
struct Window {
    const char* name;
    std::span<const SettingRow> rows;
    app::SettingTargets targets;
};

// The dialog gets no state object, so its rows must all name controls: a Text or Number row there
// would dereference null. The main window's entry points into p, which has to outlive the result.
std::vector<Window> windows(scenario::Program& p) {
    return {{"settings dialog", app::kSettingsDialogRows, {p.settings(), nullptr, p.world.programFolder()}},
            {"main window", app::kMainWindowRows, {p.form(), &p.main().state(), p.world.programFolder()}}};
}

std::string label(const SettingRow& row) {
    return std::string(row.section) + "/" + std::string(row.key);
}

// The value a row's holder shows, as the file would store it.
std::string shown(const SettingRow& row, const app::SettingTargets& t) {
    // Text and Number rows have no control and leave this null; their cases read the state
    // instead. The casts below are unchecked and rely on each control being of the row's kind,
    // which the first test proves with dynamic_cast.
    ui::Control* c = row.control.empty() ? nullptr : t.form.find(row.control);
    switch (row.holder) {
        case SettingHolder::Edit:
            return static_cast<ui::Edit*>(c)->text();
        case SettingHolder::Combo:
            return static_cast<ui::ComboBox*>(c)->text();
        case SettingHolder::UpDown:
            return std::to_string(static_cast<ui::UpDown*>(c)->position());
        case SettingHolder::CheckBox:
            return static_cast<ui::CheckBox*>(c)->checked() ? "1" : "0";
        case SettingHolder::Text:
            return t.state->*row.textValue;
        case SettingHolder::Number:
            return std::to_string(t.state->*row.numberValue);
    }
    return {};
}

// Sets a row's holder the way a user or a handler would: a check box runs its interlocks.
void set(const SettingRow& row, const app::SettingTargets& t, long long number, const std::string& text) {
    // Only one of the two values is used: the text for Edit, Combo and Text, the number for the
    // other holders. A caller can pass a dummy for the other.
    ui::Control* c = row.control.empty() ? nullptr : t.form.find(row.control);
    switch (row.holder) {
        case SettingHolder::Edit:
            static_cast<ui::Edit*>(c)->setText(text);
            break;
        case SettingHolder::Combo:
            static_cast<ui::ComboBox*>(c)->setText(text);
            break;
        case SettingHolder::UpDown:
            static_cast<ui::UpDown*>(c)->setPosition(number);
            break;
        case SettingHolder::CheckBox:
            static_cast<ui::CheckBox*>(c)->setChecked(number != 0);
            break;
        case SettingHolder::Text:
            t.state->*row.textValue = text;
            break;
        case SettingHolder::Number:
            // The state field is an int, so the caller must pass a number that fits; the row's own
            // limits are what the tests use.
            t.state->*row.numberValue = static_cast<int>(number);
            break;
    }
}

// The values stand in row order, so an index means the same row in two snapshots of one window.
std::vector<std::string> snapshot(const Window& w) {
    std::vector<std::string> values;
    for (const auto& row : w.rows) values.push_back(shown(row, w.targets));
    return values;
}

TEST(SettingsRows, EveryRowNamesAHolderOfItsKindAndEveryKeyIsListedOnce) {
    scenario::Program p;
    p.start();
    // Shared by both windows on purpose: a key that the dialog and the main window both listed
    // would be found as well.
    std::set<std::string> keys;
    for (const auto& w : windows(p)) {
        for (const auto& row : w.rows) {
            SCOPED_TRACE(std::string(w.name) + " " + label(row));
            // Section and key are compared in upper case, so two spellings that differ only in
            // case count as one key.
            EXPECT_TRUE(keys.insert(common::upper(label(row))).second) << "listed twice";
            ui::Control* c = row.control.empty() ? nullptr : w.targets.form.find(row.control);
            switch (row.holder) {
                case SettingHolder::Edit:
                    EXPECT_NE(dynamic_cast<ui::Edit*>(c), nullptr);
                    break;
                case SettingHolder::Combo:
                    EXPECT_NE(dynamic_cast<ui::ComboBox*>(c), nullptr);
                    break;
                case SettingHolder::CheckBox:
                    EXPECT_NE(dynamic_cast<ui::CheckBox*>(c), nullptr);
                    break;
                case SettingHolder::UpDown: {
                    auto* ud = dynamic_cast<ui::UpDown*>(c);
                    // An ASSERT, because the next lines use the pointer.
                    ASSERT_NE(ud, nullptr);
                    // The row and the control must agree on the range; if the control's were
                    // narrower, a stored value that the row accepts could not be shown unchanged.
                    EXPECT_EQ(row.min, ud->min());
                    EXPECT_EQ(row.max, ud->max());
                    break;
                }
                case SettingHolder::Text:
                    EXPECT_TRUE(row.control.empty());
                    EXPECT_NE(row.textValue, nullptr);
                    break;
                case SettingHolder::Number:
                    EXPECT_TRUE(row.control.empty());
                    EXPECT_NE(row.numberValue, nullptr);
                    break;
            }
            if (row.holder == SettingHolder::UpDown || row.holder == SettingHolder::Number) {
                // For numeric rows this number is the default, and it has to lie within the row's
                // own limits.
                EXPECT_LE(row.min, row.number);
                EXPECT_LE(row.number, row.max);
            }
        }
    }
}

// State -> file -> defaults -> file -> state gives the state back, for the defaults and for each
// key at each end of its range (a text at a sample, a check box at the other state).
TEST(SettingsRows, EveryKeyRoundTripsWithItsDefaultAndItsRangeEnds) {
    scenario::Program p;
    p.start();
    const std::string path = p.world.programFolder() + "rows.ini";
    for (const auto& w : windows(p)) {
        auto roundTrip = [&](const std::string& what) {
            SCOPED_TRACE(std::string(w.name) + " " + what);
            // Taken after the change was made, so it includes whatever the interlocks of a check
            // box did to other boxes.
            const auto before = snapshot(w);
            // A file left by the previous trip could still hold a key that this save forgot to
            // write.
            std::filesystem::remove(path);
            app::IniFile out(path);
            app::saveSettings(out, w.rows, w.targets);
            out.save();
            // Loading a file that does not exist puts the defaults back. Without this step the
            // holders would still show the old values, and a key that is never read would pass.
            app::loadSettings(app::IniFile(p.world.programFolder() + "missing.ini"), w.rows, w.targets);
            app::loadSettings(app::IniFile(path), w.rows, w.targets);
            const auto after = snapshot(w);
            // Every saved row is compared, not just the changed one, so a key that disturbs
            // another is noticed. Rows not marked as saved are left out, since the file is not
            // expected to bring them back.
            for (std::size_t i = 0; i < w.rows.size(); ++i)
                if (w.rows[i].saved) {
                    EXPECT_EQ(after[i], before[i]) << label(w.rows[i]);
                }
        };
        auto defaults = [&] {
            app::loadSettings(app::IniFile(p.world.programFolder() + "missing.ini"), w.rows, w.targets);
        };

        defaults();
        roundTrip("defaults");
        for (const auto& row : w.rows) {
            if (!row.saved) continue;
            if (row.holder == SettingHolder::UpDown || row.holder == SettingHolder::Number) {
                // Each end starts again from the defaults, so the previous end or row has no
                // influence on this trip.
                for (long long end : {row.min, row.max}) {
                    defaults();
                    set(row, w.targets, end, {});
                    // Makes sure the holder took the value. If it had clamped it, the trip would
                    // succeed with another number and prove nothing about the end of the range.
                    ASSERT_EQ(shown(row, w.targets), std::to_string(end)) << label(row);
                    roundTrip(label(row) + "=" + std::to_string(end));
                }
            } else {
                // The number passed next is 1 when the default is 0 and 0 otherwise, so a check
                // box always flips; edits, combos and texts ignore it and take "7".
                defaults();
                set(row, w.targets, row.number == 0, "7");
                roundTrip(label(row) + " changed");
            }
        }
    }
}

// Two treatments are told apart. Language falls back to its default 1 when the number is outside 0
// to 255, while Count and Timeout move to the nearest limit: 1001 becomes 1000, -4 becomes 0 and
// 299 becomes 300. Text that is no number gives the default, 500 for Timeout.
TEST(SettingsRows, StoredNumbersAreCheckedAgainstTheRowBeforeUse) {
    struct Case {
        const char* text;
        const char* key;
        long long expected;
    };
    const Case cases[] = {
        {"[Misc]\nLanguage=255\n", "Language", 255},
        {"[Misc]\nLanguage=258\n", "Language", 1},  // not a byte: the default, not 258 cut to 2
        {"[Misc]\nLanguage=-1\n", "Language", 1},
        {"[Misc]\nLanguage=99999999999999999999\n", "Language", 1},
        {"[Titles]\nCount=1001\n", "Count", 1000},
        {"[Titles]\nCount=-4\n", "Count", 0},
        {"[Titles]\nCount=4294967299\n", "Count", 1000},  // clamped as a 64-bit number, not wrapped to 3
        {"[Mbus]\nTimeout=x\n", "Timeout", 500},
        {"[Mbus]\nTimeout=299\n", "Timeout", 300},
    };
    scenario::Program p;
    for (const auto& c : cases) {
        p.writeSettings(c.text);
        // Built anew for each case, after its text was written. The program is never started,
        // because reading a number needs only the file and the row.
        app::IniFile ini(p.world.settingsPath());
        for (const auto& row : app::kMainWindowRows)
            if (row.key == c.key) {
                EXPECT_EQ(app::readSettingNumber(ini, row), c.expected) << c.text;
            }
    }
}

}  // namespace
