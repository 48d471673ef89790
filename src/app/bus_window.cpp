/*
 * Stands between the bus operations and the main form: operations name timers and controls by ops
 * ids, and this class maps the ids to the form's widgets. Timer adapters are all made in the
 * constructor, while control switches are made on first use and then kept. The references handed
 * out belong to this object, and the form must outlive it. Apart from the class, busSettings
 * collects the operations' settings from the main and settings forms.
 */
#include "app/bus_window.h"

#include <algorithm>
#include <vector>

#include "app/status_report.h"
#include "operations/reply_wait.h"

namespace app {

BusWindow::BusWindow(forms::MainForm& form, const platform::Locale& locale) : f_(form), locale_(locale) {
    const std::pair<ops::Timer, ui::Timer*> timers[] = {
        {ops::Timer::Respond, &f_.Timer_respond},         {ops::Timer::Secondary, &f_.Timer_secondary},
        {ops::Timer::Set, &f_.Timer_set},                 {ops::Timer::ReadAll, &f_.Timer_readall},
        {ops::Timer::FreeCommand, &f_.Timer_free_command}, {ops::Timer::AutoAddress, &f_.Timer_auto_address},
        {ops::Timer::KeepAlive, &f_.Timer_keepAlive},
        {ops::Timer::ReadTovik, &f_.Timer_readTovik},     {ops::Timer::ActivateAllTovik, &f_.Timer_activateRVNAll},
        {ops::Timer::ReadMetersTovik, &f_.Timer_readMetersTovik}, {ops::Timer::ReadAesKey, &f_.Timer_readAESKey},
        {ops::Timer::SendAllAes, &f_.Timer_sendallAES},   {ops::Timer::FilterTovik, &f_.Timer_filterRVN},
        {ops::Timer::Rvn, &f_.Timer_rvn},                 {ops::Timer::Acquire, &f_.Timer_acquire}};
    // Each adapter wraps the form's own timer and is held by pointer, so the reference that
    // timer() returns stays valid for as long as this object keeps it.
    for (auto [id, t] : timers) timers_[id] = std::make_unique<TimerAdapter>(*t);
}

ops::TimerPort& BusWindow::timer(ops::Timer timer) {
    // at throws std::out_of_range for an id that is not in the constructor's table, so a new
    // ops::Timer value needs an entry there.
    return *timers_.at(timer);
}

// The one place that ties ids to widgets; the methods below go through it. The switch has no
// default, so a compiler that checks enum switches can point out a value without a case. The
// return after it serves values that match no case.
ui::Control& BusWindow::controlOf(ops::Control control) {
    using C = ops::Control;
    switch (control) {
        case C::FindPrimary: return f_.Butt_find_primary;
        case C::FindId: return f_.Butt_find_id;
        case C::FindAll: return f_.Butt_find_all;
        case C::StopSearch: return f_.Button1;
        case C::EditId: return f_.Edit_id;
        case C::ReadOnce: return f_.Butt_readonce;
        case C::ReadAll: return f_.Butt_readall;
        case C::GroupSearch: return f_.Group_search;
        case C::GroupAdvanced: return f_.Group_advanced;
        case C::CommandSend: return f_.Butt_command_send;
        case C::LoadData: return f_.Butt_load_data;
        case C::SaveData: return f_.Butt_save_data;
        case C::Broadcast: return f_.Check_broadcast;
        case C::AutoAddress: return f_.BitBtn22;
        case C::NewId: return f_.Edit_new_id;
        case C::SetId: return f_.Butt_set_id;
        case C::TovikMeterId: return f_.Edit_IDtovik;
        case C::AesKey: return f_.Edit_aesKey;
        case C::TovikAll: return f_.Check_deleteAll;
        case C::RvnAcquire: return f_.BitBtn26;
        case C::RvnProgram: return f_.BitBtn29;
        case C::RvnKeyGroup: return f_.Group_rvnKey;
        case C::RvnProgrammingGroup: return f_.Group_rvnProgramming;
    }
    return f_.Butt_find_primary;
}

ops::Switch& BusWindow::switchOf(ui::Control& control) {
    // The first request for a control inserts an empty slot, which is filled at once; later
    // requests get the same switch. The key is the widget's address, so two ids for one widget
    // would share a switch.
    auto& slot = switches_[&control];
    if (!slot) slot = std::make_unique<ControlSwitch>(control);
    return *slot;
}

ops::Switch& BusWindow::control(ops::Control control) {
    return switchOf(controlOf(control));
}

void BusWindow::setVisible(ops::Control control, bool visible) {
    controlOf(control).setVisible(visible);
}

void BusWindow::setCaption(ops::Control control, const std::string& caption) {
    controlOf(control).setCaption(caption);
}

void BusWindow::setProgressRange(int minimum, int maximum) {
    f_.ProgressBar1.minimum = minimum;
    f_.ProgressBar1.maximum = maximum;
}

void BusWindow::setProgress(int position) {
    f_.ProgressBar1.setPosition(position);
}

int BusWindow::progress() const {
    // The bar itself holds the progress; no second copy is kept here that could differ from it.
    return f_.ProgressBar1.position();
}

int BusWindow::progressMaximum() const {
    return f_.ProgressBar1.maximum;
}

void BusWindow::showProgress(bool visible) {
    f_.ProgressBar1.setVisible(visible);
}

void BusWindow::showScanRange(int low, int high) {
    f_.UD_address_min.setPosition(low);
    f_.UD_address_max.setPosition(high);
}

void BusWindow::showSearchId(const std::string& id) {
    f_.Edit_id.setText(id);
}

void BusWindow::showNewAddress(int address) {
    f_.UD_new_address.setPosition(address);
}

void BusWindow::clearBroadcast() {
    f_.Check_broadcast.setChecked(false);
}

void BusWindow::showHexCommand() {
    f_.Check_hex.setChecked(true);
}

void BusWindow::setText(ops::Control control, const std::string& text) {
    // The pointer cast gives null for a widget that is not an edit, so such an id is ignored
    // instead of failing.
    if (auto* edit = dynamic_cast<ui::Edit*>(&controlOf(control))) edit->setText(text);
}

void BusWindow::setChecked(ops::Control control, bool checked) {
    // The same rule as in setText, here for widgets that are not check boxes.
    if (auto* box = dynamic_cast<ui::CheckBox*>(&controlOf(control))) box->setChecked(checked);
}

void BusWindow::showFilters(const std::vector<std::string>& entries) {
    auto& g = f_.Grid_filters;
    // Starts below the heading row and goes through all the rows, blanking those without an entry
    // so that a longer earlier list leaves nothing behind. With 5 rows and 2 entries, rows 1 and 2
    // are filled and rows 3 and 4 are emptied. Entries beyond the last row are not shown.
    for (int row = 1; row < g.rowCount(); ++row) {
        const auto k = static_cast<std::size_t>(row - 1);
        g.setCell(0, row, k < entries.size() ? std::to_string(row) : std::string());
        g.setCell(1, row, k < entries.size() ? entries[k] : std::string());
    }
}

// Disables the controls that could disturb automatic addressing and later restores them. Calls
// with true and false must alternate: a second hold would record the already disabled state, and
// the release would then leave everything disabled.
void BusWindow::holdForAutoAddress(bool hold) {
    if (hold) {
        heldForAutoAddress_.clear();
        std::vector<ui::Control*> controls{&f_.Butt_find_primary, &f_.Butt_readall,  &f_.Butt_readonce,
                                           &f_.Butt_find_id,      &f_.Butt_find_all, &f_.Butt_command_send};
        // BitBtn22 is the control behind ops::Control::AutoAddress and is left out, so the hold
        // does not disable it.
        for (ui::Control* child : f_.Group_advanced.children())
            if (child != &f_.BitBtn22) controls.push_back(child);
        for (ui::Control* ctl : controls) {
            // The state has to be saved before the next line changes it.
            heldForAutoAddress_.push_back({ctl, ctl->enabled()});
            ctl->setEnabled(false);
        }
        return;
    }
    // Each control comes back as it was (a ticked "Relay" keeps the new ID disabled).
    for (const Saved& s : heldForAutoAddress_) s.control->setEnabled(s.enabled);
    // With the list empty, another release changes nothing.
    heldForAutoAddress_.clear();
}

void BusWindow::reportFound(int meters, std::int64_t ms) {
    // Rounds to the nearest tenth of a second in whole numbers: 1234 ms gives 12 and reads 1.2 s,
    // 1250 ms gives 13 and reads 1.3 s, with the locale's own separator. A negative time counts as
    // 0.
    const std::int64_t tenths = (std::max<std::int64_t>(ms, 0) + 50) / 100;
    const std::string seconds =
        std::to_string(tenths / 10) + locale_.decimalSeparator() + std::to_string(tenths % 10) + " s";
    reportDone(f_, kMetersFound, meters, seconds);
}

// Reads the controls as they stand at the moment of the call and returns the result by value; an
// operation that needs later changes has to call it again.
ops::BusSettings busSettings(const forms::MainForm& f, const forms::SettingsForm& s) {
    // Designated initializers must keep the order in which BusSettings declares its fields.
    // gatewayAutoRead needs Check_ethernet and at least one of the two automatic options: either
    // option without Check_ethernet gives false.
    return {.retry = s.UD_retry_read.position(),
            .timeoutMs = f.UD_timeout.position(),
            .italian = f.Italian1.checked(),
            .useNke = f.Check_nke.checked(),
            .broadcast = f.Check_broadcast.checked(),
            .globalInit = s.Global_init.checked(),
            .multiTelegram = s.Check_multitelegram.checked(),
            .lsbFirst = s.Check_LSB.checked(),
            .fastReplies = s.Check_fastReply.checked(),
            .baud = ops::lineBaud(s.Combo_com_speed.text()),
            .gatewayAutoRead =
                s.Check_ethernet.checked() && (s.Check_autombus.checked() || s.Check_autoSecondary.checked()),
            .lumoNetworkNumber = s.Edit_net_number.text(),
            .asciiCommand = f.Check_ascii.checked()};
}

}  // namespace app
