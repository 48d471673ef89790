#pragma once
// The page "   Wireless receiver RVN-Q   ": its controls wired to the RVN-Q operations, and the
// boxes those operations read while they run.
#include "app/bus_window.h"
#include "app/main_window_state.h"
#include "app/wireless_table.h"
#include "forms/main_form.h"
#include "forms/settings_form.h"
#include "operations/bus_context.h"
#include "rvnq/key_check.h"
#include "rvnq/rf_acquisition.h"
#include "rvnq/rvn_channel.h"
#include "rvnq/rvn_page.h"
#include "rvnq/rvn_programming.h"
#include "rvnq/rvn_settings.h"

namespace app {

class RvnqPage : public rvnq::RvnPage {
public:
    RvnqPage(forms::MainForm& form, MainWindowState& state, const forms::SettingsForm& settings,
             ops::BusContext& bus, BusWindow& window);
    RvnqPage(const RvnqPage&) = delete;
    RvnqPage& operator=(const RvnqPage&) = delete;

    WirelessTable& table() { return table_; }
    rvnq::RvnChannel& channel() { return channel_; }
    rvnq::RfAcquisition& acquisition() { return acquisition_; }
    rvnq::RvnProgramming& programming() { return programming_; }

    // Timer_free_command has ticked (after the custom command's answer display).
    void answerTicked() { channel_.answerTicked(); }
    // TabSheet5Show: the receiver's answers are shown as text.
    void TabSheet5Show();

    // ---- the page's boxes, for the operations
    bool ticked(rvnq::Pass pass) const override;
    void untick(rvnq::Pass pass) override;
    bool auxId() const override { return form_.Radio_auxID.checked(); }
    rvnq::KeyInputs keyInputs() const override;
    void clearOneKeyAll() override { form_.Check_master_key.setChecked(false); }
    bool excludeIdentical() const override { return form_.Check_wMbusExists.checked(); }
    std::string addressLabel() const override { return form_.Label45.caption(); }

private:
    ui::CheckBox& option(rvnq::Pass pass) const;
    void wire();

    forms::MainForm& form_;
    ops::BusContext& bus_;
    BusWindow& window_;
    WirelessTable table_;
    rvnq::RvnChannel channel_{bus_};
    rvnq::RvnSettings settings_{bus_, channel_};
    rvnq::RfAcquisition acquisition_{bus_, table_, *this};
    rvnq::RvnProgramming programming_{bus_, channel_, table_, *this};
    rvnq::KeyCheck keyCheck_{bus_, table_, *this};
};

}  // namespace app
