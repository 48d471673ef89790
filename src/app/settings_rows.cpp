/*
 * Moves settings between the file and the controls or state values that hold them, driven by a
 * table of rows. The holder kind of a row picks both where the value lives and how it is stored.
 * Loading follows loadRank, because setting one box can change another, while saving follows the
 * table's own order. A row whose control or state value is not available is passed over without an
 * error, so one window can be loaded without a MainWindowState.
 */
#include "app/settings_rows.h"

#include <algorithm>

#include "app/ini_file.h"
#include "common/text.h"

namespace app {

namespace {

// Null when the form has no control of that name and also when the control is of another kind, so
// callers need a single test.
template <class Control>
Control* holder(const SettingRow& row, const SettingTargets& targets) {
    return dynamic_cast<Control*>(targets.form.find(row.control));
}

}  // namespace

// The result points into the caller's rows, which must outlive it. "UseLumoServ" stands before
// "UseNODRA" in the dialog's table but has rank 10 against 9, so it is loaded after it.
std::vector<const SettingRow*> loadingOrder(std::span<const SettingRow> rows) {
    std::vector<const SettingRow*> order;
    order.reserve(rows.size());
    for (const auto& row : rows) order.push_back(&row);
    std::stable_sort(order.begin(), order.end(),
                     [](const SettingRow* a, const SettingRow* b) { return a->loadRank < b->loadRank; });
    return order;
}

// For "Retry" (default 1, range 0 to 9) a stored 12 gives 9 and a text that is no number gives 1.
// For "Language" (default 1, range 0 to 255, OutOfRange::Default) a stored 300 gives 1 rather than
// 255.
long long readSettingNumber(const IniFile& ini, const SettingRow& row) {
    // Checked as a 64-bit number before anything narrows it: a text past that is no number.
    const auto stored = common::parseInt(ini.readString(row.section, row.key, ""));
    if (!stored) return row.number;
    if (*stored >= row.min && *stored <= row.max) return *stored;
    if (row.outOfRange == OutOfRange::Default) return row.number;
    return std::clamp(*stored, row.min, row.max);
}

void loadSettings(const IniFile& ini, std::span<const SettingRow> rows, const SettingTargets& targets) {
    for (const SettingRow* r : loadingOrder(rows)) {
        const SettingRow& row = *r;
        switch (row.holder) {
            case SettingHolder::Edit:
                if (auto* c = holder<ui::Edit>(row, targets))
                    c->setText(ini.readString(row.section, row.key, row.text));
                break;
            case SettingHolder::Combo:
                if (auto* c = holder<ui::ComboBox>(row, targets))
                    c->setText(ini.readString(row.section, row.key, row.text));
                break;
            case SettingHolder::UpDown:
                if (auto* c = holder<ui::UpDown>(row, targets)) c->setPosition(readSettingNumber(ini, row));
                break;
            case SettingHolder::CheckBox:
                // Any non-zero number is ticked, so the range does not apply.
                if (auto* c = holder<ui::CheckBox>(row, targets))
                    c->setChecked(ini.readBool(row.section, row.key, row.number != 0));
                break;
            case SettingHolder::Text:
                // The state is null when only a form is loaded, and textValue is null in a row
                // that names no state text; either would make the member access invalid.
                if (targets.state && row.textValue)
                    targets.state->*row.textValue = ini.readString(
                        row.section, row.key,
                        row.folderDefault ? std::string_view(targets.programFolder) : row.text);
                break;
            case SettingHolder::Number:
                // The narrowing loses nothing as long as the row's limits and default fit an int,
                // which SettingRow asks of its range.
                if (targets.state && row.numberValue)
                    targets.state->*row.numberValue = static_cast<int>(readSettingNumber(ini, row));
                break;
        }
    }
}

void saveSettings(IniFile& ini, std::span<const SettingRow> rows, const SettingTargets& targets) {
    for (const auto& row : rows) {
        // "Count" under "Titles" is such a row: it is read at start but never written back from
        // here.
        if (!row.saved) continue;
        switch (row.holder) {
            case SettingHolder::Edit:
                if (auto* c = holder<ui::Edit>(row, targets))
                    ini.writeString(row.section, row.key, c->text());
                break;
            case SettingHolder::Combo:
                if (auto* c = holder<ui::ComboBox>(row, targets))
                    ini.writeString(row.section, row.key, c->text());
                break;
            // The position is written as it stands; the row's range is applied only when loading.
            case SettingHolder::UpDown:
                if (auto* c = holder<ui::UpDown>(row, targets))
                    ini.writeInteger(row.section, row.key, c->position());
                break;
            case SettingHolder::CheckBox:
                if (auto* c = holder<ui::CheckBox>(row, targets))
                    ini.writeBool(row.section, row.key, c->checked());
                break;
            case SettingHolder::Text:
                if (targets.state && row.textValue)
                    ini.writeString(row.section, row.key, targets.state->*row.textValue);
                break;
            case SettingHolder::Number:
                if (targets.state && row.numberValue)
                    ini.writeInteger(row.section, row.key, targets.state->*row.numberValue);
                break;
        }
    }
}

}  // namespace app
