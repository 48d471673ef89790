/*
 * Connects the controls of one page to the operations behind them and hands those operations the
 * state of the page's boxes. wire() assigns the click and timer handlers once, at construction,
 * and the handlers read the boxes when they run, so the current values count. Long runs start and
 * stop from one button and advance on their own timer. The passes of a programming run are chosen
 * by check boxes, which option() maps for both reading and unticking.
 */
#include "app/rvnq_page.h"

namespace app {

RvnqPage::RvnqPage(forms::MainForm& form, MainWindowState& state, const forms::SettingsForm& settings,
                   ops::BusContext& bus, BusWindow& window)
    : form_(form), bus_(bus), window_(window), table_(form, state, settings, bus.platform.dialogs(), bus.log) {
    // Runs in the constructor body, when the members used by the handlers have been built.
    wire();
}

void RvnqPage::wire() {
    auto& f = form_;
    // Each control's event and the operation it runs, the boxes it reads passed as values.
    const std::pair<ui::Handler*, ui::Handler> wiring[] = {
        {&f.BitBtn34.onClick, [this] { settings_.setDate(); }},  // BitBtn34Click
        {&f.BitBtn35.onClick, [this] { settings_.setTime(); }},  // BitBtn35Click
        {&f.Button5.onClick,
         [this] { settings_.setReadoutInterval(form_.Edit_wreadout.text(), form_.UD_wreadout.position()); }},
        {&f.Button2.onClick, [this] { settings_.setRadioMode(form_.Combo_wmode.text()); }},
        {&f.Button3.onClick, [this] { settings_.setRole(form_.Combo_wtype.text()); }},
        {&f.Button4.onClick, [this] { settings_.setWorkMode(form_.Combo_wwrk.text()); }},
        {&f.BitBtn33.onClick,
         [this] { settings_.setOption(form_.Combo_rvnOnOff.text(), form_.Check_rssi.checked()); }},
        {&f.BitBtn36.onClick, [this] { settings_.askServiceInfo(); }},
        {&f.BitBtn37.onClick, [this] { settings_.askWirelessStatus(); }},
        {&f.BitBtn26.onClick,  // BitBtn26Click: "Acquire RF meters" / "Stop acquire"
         [this] {
             // The interval is taken from the timeout box at each click, before the run starts, so
             // a changed timeout applies from the next start. Programming does the same with its
             // own timer.
             form_.Timer_acquire.setInterval(form_.UD_timeout.position());
             acquisition_.startOrStop();
         }},
        {&f.Timer_acquire.onTimer, [this] { acquisition_.onTick(); }},
        {&f.BitBtn38.onClick, [this] { acquisition_.fillFromMeterTable(); }},  // "Get from m-bus table"
        {&f.BitBtn29.onClick,  // BitBtn29Click: "Program RVN-Q" / "Stop programming"
         [this] {
             form_.Timer_rvn.setInterval(form_.UD_timeout.position());
             programming_.startOrStop();
         }},
        {&f.Timer_rvn.onTimer, [this] { programming_.onTick(); }},
        {&f.BitBtn32.onClick, [this] { programming_.sendKey(); }},  // "Save in RVN"
        {&f.BitBtn30.onClick, [this] { programming_.bind(); }},
        {&f.BitBtn31.onClick, [this] { programming_.unbind(); }},
        // The key text is read as ASCII or as hex: exactly one of the two is ticked.
        {&f.Check_encr_ascii.onClick,
         [this] { form_.Check_encr_hex.setChecked(!form_.Check_encr_ascii.checked()); }},
        {&f.Check_encr_hex.onClick,
         [this] { form_.Check_encr_ascii.setChecked(!form_.Check_encr_hex.checked()); }},
        // A run either deletes or activates, stores units and keys.
        {&f.CheckBox3.onClick,
         [this] {
             // Only ticking clears the other three boxes. Unticking leaves them alone, so all four
             // may be off at once.
             if (!form_.CheckBox3.checked()) return;
             for (auto* box : {&form_.CheckBox1, &form_.CheckBox2, &form_.Check_bind}) box->setChecked(false);
         }},
    };
    // Each handler is copied into its control, because the array ends with this function. The
    // assignment replaces whatever handler the event had before.
    for (const auto& [handler, call] : wiring) *handler = call;
    table_.hooks.decodeTelegram = [this] { keyCheck_.decodeSelected(); };  // DecodeTelegram1Click
    for (auto* box : {&f.CheckBox1, &f.CheckBox2, &f.Check_bind})
        box->onClick = [this, box] {
            // The other half of the exclusion: ticking one of these three clears the delete box,
            // while they may be ticked together.
            if (box->checked()) form_.CheckBox3.setChecked(false);
        };

    // The page's show, after whatever else the page control's change does.
    f.PageControl1.onChange = [this, previous = f.PageControl1.onChange] {
        if (previous) previous();
        if (form_.PageControl1.activePage() == &form_.TabSheet5) TabSheet5Show();
    };

    // These controls are registered with the gate as starters of bus work. Import1 and BitBtn28
    // are on the list although wire() sets no click for them.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &f.BitBtn34, &f.BitBtn35, &f.Button5, &f.Button2, &f.Button3, &f.Button4, &f.BitBtn33, &f.BitBtn36,
             &f.BitBtn37, &f.BitBtn26, &f.BitBtn29, &f.BitBtn32, &f.BitBtn30, &f.BitBtn31, &f.BitBtn38, &f.Import1,
             &f.BitBtn28})
        bus_.gate.addStarter(window_.switchOf(*c));
}

void RvnqPage::TabSheet5Show() {
    // Coming back to the page sets this pair to ASCII again, whatever was ticked before. It is
    // separate from the pair that tells how the encryption key is read.
    form_.Check_ascii.setChecked(true);
    form_.Check_hex.setChecked(false);
}

// The one place that ties a pass to its box, shared by ticked() and untick(). It can return a
// changeable box from a const method because form_ is a reference.
ui::CheckBox& RvnqPage::option(rvnq::Pass pass) const {
    switch (pass) {
        case rvnq::Pass::Activate: return form_.CheckBox1;
        case rvnq::Pass::SaveUnit: return form_.CheckBox2;
        case rvnq::Pass::SaveKey: return form_.Check_bind;
        case rvnq::Pass::Delete: return form_.CheckBox3;
    }
    // Reached only by a value without a case above.
    return form_.CheckBox1;
}

bool RvnqPage::ticked(rvnq::Pass pass) const {
    return option(pass).checked();
}

void RvnqPage::untick(rvnq::Pass pass) {
    option(pass).setChecked(false);
}

rvnq::KeyInputs RvnqPage::keyInputs() const {
    const auto& f = form_;
    // A snapshot of the boxes at the time of the call. The key text is passed as typed; hex false
    // means that it is to be read as ASCII.
    return {.oneKeyAll = f.Check_master_key.checked(),
            .byAddress = f.Check_encr_primary.checked(),
            .byId = f.Check_encr_id.checked(),
            .hex = f.Check_encr_hex.checked(),
            .text = f.Edit_encryption.text()};
}

}  // namespace app
