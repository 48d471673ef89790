/*
 * Connects the main window's controls, menus and timers with the objects that do the work. The
 * constructor builds and wires them, FormCreate loads the settings and resets the state, and
 * FormClose saves the settings and stops what still runs. A click passes the values of the boxes
 * to a bus operation, and the timer ticks that come through wait_ carry the operation on. The
 * operations share opState_, meterTable_ and the link, and gate_ lets one of them run at a time.
 */
#include "app/main_window.h"

#include <algorithm>

#include "app/ini_file.h"
#include "app/languages.h"
#include "app/settings_dialog.h"
#include "app/settings_rows.h"
#include "app/status_report.h"
#include "link/packet.h"

namespace app {

// Remembers the constructing thread as the user-interface thread, so the log must be created
// there.
MainLog::MainLog(ui::Memo& memo, platform::Scheduler& scheduler)
    : memo_(memo), scheduler_(scheduler), uiThread_(std::this_thread::get_id()) {}

void MainLog::append(std::string line) {
    if (std::this_thread::get_id() == uiThread_) {
        memo_.append(std::move(line));
        return;
    }
    // The posted work holds this, so the log and its memo must outlive the posts still waiting.
    // The lambda is mutable so that the line can be moved on into the memo.
    scheduler_.post([this, line = std::move(line)]() mutable { memo_.append(std::move(line)); });
}

// Members are initialised in the order the class declares them, not in the order written here. The
// link is built from form_, log_ and ui_, so these must be declared before it. Settings are mostly
// handed over as functions, so that an operation reads the dialog as it is at that moment and not
// as it was at start.
MainWindow::MainWindow(platform::Platform& platform, SettingsDialog& settings)
    : platform_(platform),
      settings_(settings),
      form_(platform.scheduler()),
      log_(form_.Memo_current, platform.scheduler()),
      ui_(platform.scheduler()),
      link_(std::make_unique<links::LinkManager>(
          platform, log_, [this] { return linkSettingsFrom(settings_.form(), form_.Italian1.checked()); },
          linkHooksFor(form_, settings.form(), opState_, ui_, [this] { return gate_.busy(); }))),
      replies_(meterTable_, opState_, [&s = settings.form()] { return s.Check_decodeApator.checked(); },
               platform.clock(), platform.locale(), log_),
      meterCsv_(meterTable_, state_, settings.form(), platform.dialogs(), platform.locale(), log_),
      bus_{platform,
           window_,
           [this] { return busSettings(form_, settings_.form()); },
           opState_,
           *link_,
           log_,
           meterTable_,
           replies_,
           gate_},
      wait_(platform.scheduler(), *link_, [&s = settings.form()] { return ops::lineBaud(s.Combo_com_speed.text()); },
            log_, [&s = settings.form()] { return s.Check_fastReply.checked(); }),
      rvnqPage_(form_, state_, settings.form(), bus_, window_),
      history_(form_, state_, settings.form(), platform, log_, *link_) {
    auto& f = form_;
    f.onCreate = [this] { FormCreate(); };
    f.onActivate = [this] { FormActivate(); };
    f.onClose = [this] { FormClose(); };
    // Errors the form reports end up as lines in the main log.
    f.onError = [this](const std::string& text) { log_.append(text); };

    f.Exit1.onClick = [this] { Exit1Click(); };
    f.About2.onClick = [this] { About2Click(); };
    f.UserManual2.onClick = [this] { UserManual2Click(); };
    f.Settings1.onClick = [this] { Settings1Click(); };
    f.Users1.onClick = [this] { Users1Click(); };
    f.English1.onClick = [this] { English1Click(); };
    f.Italian1.onClick = [this] { Italian1Click(); };
    f.Edit_timeout.onChange = [this] { Edit_timeoutChange(); };

    f.Timer_keepAlive.onTimer = [this] { link_->keepAliveTick(); };
    // One connect try each; the connection stays for the next operation's openLink.
    f.Butt_lumo.onClick = [this] { link_->connectLumo(); };              // Butt_lumoClick
    f.Butt_connect_xport.onClick = [this] { link_->connectXport(); };  // Butt_connect_xportClick
    f.Timer_close_socket.onTimer = [this] { link_->closeSocketTick(); };
    // Kept as a replaceable function; FormActivate calls it when a gateway is chosen and checks
    // first that it is set.
    openListener = [this](const std::string& port) { link_->openListener(port); };
    meterCsv_.written = [this](int rows, const std::string& path) {
        reportDone(form_, kRowsWritten, rows, path);
    };

    wireBusOperations();

    // The readings history takes what the decoder makes of every usable reply, never the grid.
    replies_.setReadingHook([this](const common::Bytes& reply, const mbus::DecodedTelegram& decoded) {
        history_.readingDecoded(reply, decoded);
    });
    // An operation that has ended may have added readings, so the history page is told here.
    gate_.ended = [this] {
        // The operation that ended must not see the page's failure.
        try {
            history_.operationEnded();
        } catch (const std::exception& e) {
            form_.reportError(e.what());
        }
    };
}

// A copy of the boxes made at the click, so editing a box later does not change an operation
// already running. The address is a number from its up-down control; the other boxes are passed as
// text, not checked here.
ops::ConfigInputs MainWindow::configInputs() const {
    const auto& f = form_;
    return {.newAddress = f.UD_new_address.position(),
            .newId = f.Edit_new_id.text(),
            .baud = f.Combo_set_baud.text(),
            .medium = f.Combo_medium.text(),
            .unit = f.Combo_unit.text(),
            .constant = f.Combo_constant.text(),
            .relay = f.Check_halvik.checked(),
            .relayValue = f.Edit_liter_rel.text(),
            .pulseWidth = f.Combo_pulse_width.text(),
            .pulses = f.Edit_valuePulses.text(),
            .counterType = f.Combo_counterType.text()};
}

// As with configInputs, the values are copies taken at the moment of the call. The positions and
// the start address come from up-down controls as numbers, the rest as text or ticks.
tovik::Inputs MainWindow::tovikInputs() const {
    const auto& f = form_;
    return {.tovikId = f.Edit_tovikID.text(),
            .address = f.Edit_rvnAddress.text(),
            .meterId = f.Edit_IDtovik.text(),
            .key = f.Edit_aesKey.text(),
            .all = f.Check_deleteAll.checked(),
            .tableAddresses = f.Check_tableAddress.checked(),
            .startAddress = f.UD_autoAddress.position(),
            .flag = f.Combo_rvnFlags.text(),
            .setFlag = f.Check_tovikFlag.checked(),
            .filterId = f.Edit_filterID.text(),
            .filterIdPosition = f.UD_filterID.position(),
            .filterManufacturer = f.Combo_filterManf.text(),
            .filterManufacturerPosition = f.UD_filterManf.position(),
            .filterMedium = f.Combo_filterMedium.text(),
            .filterMediumPosition = f.UD_filterMedium.position()};
}

// The filter buttons are not numbered in the order of the filter kinds. Writing uses BitBtn47, 45
// and 46 for ID, manufacturer and medium; reading uses BitBtn49, 50 and 48.
void MainWindow::wireTovik() {
    auto& f = form_;
    using tovik::FilterKind;
    // Each control of the Tovik receiver and the operation it runs, with the boxes as they are now.
    const std::pair<ui::Handler*, std::function<void(const tovik::Inputs&)>> wiring[] = {
        {&f.BitBtn42.onClick, [this](const auto& in) { tovikList_.add(in); }},
        {&f.BitBtn43.onClick, [this](const auto& in) { tovikList_.remove(in); }},
        {&f.BitBtn52.onClick, [this](const auto& in) { tovikList_.readStatus(in); }},
        {&f.BitBtn53.onClick, [this](const auto& in) { tovikList_.setClock(in); }},
        {&f.BitBtn51.onClick, [this](const auto& in) { tovikList_.readMemory(in); }},
        {&f.BitBtn54.onClick, [this](const auto& in) { tovikProgramming_.sendTable(in); }},
        {&f.Butt_setAES.onClick, [this](const auto& in) { tovikKeys_.send(in); }},
        {&f.Butt_readAES.onClick, [this](const auto& in) { tovikKeys_.read(in); }},
        {&f.BitBtn44.onClick, [this](const auto& in) { tovikFilters_.setFlag(in); }},
        {&f.BitBtn47.onClick, [this](const auto& in) { tovikFilters_.write(FilterKind::Id, in); }},
        {&f.BitBtn45.onClick, [this](const auto& in) { tovikFilters_.write(FilterKind::Manufacturer, in); }},
        {&f.BitBtn46.onClick, [this](const auto& in) { tovikFilters_.write(FilterKind::Medium, in); }},
        {&f.BitBtn49.onClick, [this](const auto& in) { tovikFilters_.read(FilterKind::Id, in); }},
        {&f.BitBtn50.onClick, [this](const auto& in) { tovikFilters_.read(FilterKind::Manufacturer, in); }},
        {&f.BitBtn48.onClick, [this](const auto& in) { tovikFilters_.read(FilterKind::Medium, in); }},
    };
    // The call is copied into the handler because the wiring array ends with this function.
    // tovikInputs runs at the click, not now, so the operation gets what the boxes hold then.
    for (const auto& entry : wiring) *entry.first = [this, call = entry.second] { call(tovikInputs()); };

    // The meter table's commands reach the same objects as the buttons, but some call another
    // method: addMarked in place of add, removeTyped in place of remove and sendSelectedRow in
    // place of send.
    auto& hooks = meterTable_.hooks;
    hooks.addIdsInTovik = [this] { tovikList_.addMarked(tovikInputs()); };          // AddIDinTovik1Click
    hooks.deleteIdsInTovik = [this] { tovikList_.removeTyped(tovikInputs()); };     // DeleteIDinTovik1Click
    hooks.sendTableToTovik = [this] { tovikProgramming_.sendTable(tovikInputs()); };
    hooks.setAesKey = [this] { tovikKeys_.sendSelectedRow(tovikInputs()); };        // SetAESkey1Click
    hooks.readAesKey = [this] { tovikKeys_.read(tovikInputs()); };                  // ReadAESkey1Click
    hooks.compareWithTovik = [this] { tovikProgramming_.compare(tovikInputs()); };
    // Calling an empty std::function throws, so it is tested first; without a key entry window the
    // command does nothing.
    hooks.enterAesKey = [this] {  // EnterAES128key1Click
        if (showKeyEntry) showKeyEntry();
    };

    // Attached to the reply wait and not to onTimer, so that these ticks can come early with Fast
    // replies too. Three of the six timers belong to tovikList_, and each leads to its own step.
    wait_.attach(f.Timer_readTovik, [this] { tovikList_.onReplyTick(); });
    wait_.attach(f.Timer_activateRVNAll, [this] { tovikList_.onAddAllTick(); });
    wait_.attach(f.Timer_readMetersTovik, [this] { tovikList_.onMemoryTick(); });
    wait_.attach(f.Timer_readAESKey, [this] { tovikKeys_.onReadTick(); });
    wait_.attach(f.Timer_sendallAES, [this] { tovikKeys_.onSendAllTick(); });
    wait_.attach(f.Timer_filterRVN, [this] { tovikFilters_.onTableTick(); });

    // Menu items are listed beside the buttons because they start the same work. A control added
    // later that starts a Tovik operation belongs here as well, or the gate will not know of it.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &f.BitBtn42, &f.BitBtn43, &f.BitBtn44, &f.BitBtn45, &f.BitBtn46, &f.BitBtn47, &f.BitBtn48,
             &f.BitBtn49, &f.BitBtn50, &f.BitBtn51, &f.BitBtn52, &f.BitBtn53, &f.BitBtn54, &f.Butt_setAES,
             &f.Butt_readAES, &f.AddIDinTovik1, &f.DeleteIDinTovik1, &f.SetAESkey1, &f.ReadAESkey1,
             &f.CompareTovik1})
        gate_.addStarter(window_.switchOf(*c));
}

void MainWindow::wireBusOperations() {
    auto& f = form_;
    // Each control's event and the operation it runs, the boxes it reads passed as values.
    const std::pair<ui::Handler*, ui::Handler> wiring[] = {
        {&f.Butt_find_primary.onClick,  // Butt_find_primaryClick
         [this] {
             const auto& f = form_;
             // The up-down controls hold a number even when their boxes are empty, so given tells
             // whether both limits were really typed.
             scan_.startOrStop({.given = !f.Edit_address_min.text().empty() && !f.Edit_address_max.text().empty(),
                                .from = f.UD_address_min.position(),
                                .to = f.UD_address_max.position()});
         }},
        {&f.Butt_find_id.onClick, [this] { search_.find(form_.Edit_id.text()); }},  // Butt_find_idClick
        {&f.Butt_find_all.onClick, [this] { search_.findAll(); }},                  // Butt_find_allClick
        {&f.Button1.onClick, [this] { search_.stopSearch(); }},                     // Button1Click
        {&f.Butt_command_send.onClick, [this] { command_.send(form_.Edit_command.text()); }},
        // The two boxes of the custom command are exclusive.
        {&f.Check_ascii.onClick, [this] { form_.Check_hex.setChecked(!form_.Check_ascii.checked()); }},
        {&f.Check_hex.onClick, [this] { form_.Check_ascii.setChecked(!form_.Check_hex.checked()); }},
        {&f.Butt_set_address.onClick, [this] { config_.setPrimaryAddress(configInputs()); }},
        {&f.Butt_set_id.onClick, [this] { config_.setSecondaryId(configInputs()); }},
        {&f.Butt_set_baud.onClick, [this] { config_.setBaud(configInputs()); }},
        {&f.Butt_set_medium.onClick, [this] { config_.setMedium(configInputs()); }},
        {&f.Butt_set_unit.onClick, [this] { config_.setUnit(configInputs()); }},
        {&f.BitBtn19.onClick, [this] { config_.setRelayUnit(configInputs()); }},  // the relay's unit
        {&f.Butt_set_pulse.onClick, [this] { config_.setPulseWidth(configInputs()); }},
        {&f.Butt_setValue.onClick, [this] { config_.setCounterValue(configInputs()); }},
        {&f.Butt_counterType.onClick, [this] { config_.setCounterType(configInputs()); }},
        {&f.Butt_reset.onClick, [this] { config_.reset(); }},
        {&f.Check_halvik.onClick, [this] { config_.relayTicked(form_.Check_halvik.checked()); }},
        {&f.BitBtn22.onClick, [this] { autoAddress_.startOrStop(); }},  // "Auto address"
        {&f.Timer_auto_address.onTimer, [this] { autoAddress_.onStepTick(); }},
    };
    // Plain copies suffice here, since these handlers capture nothing but this and read the boxes
    // when they run.
    for (const auto& [handler, call] : wiring) *handler = call;
    // This timer takes its step from the operation's own constant, not from the response timeout
    // box.
    f.Timer_auto_address.setInterval(ops::AutoAddress::kIntervalMs);

    meterTable_.hooks.readSelected = [this] { reader_.readSelected(); };  // Butt_readonceClick
    meterTable_.hooks.readAll = [this] { reader_.readAll(); };            // Butt_readallClick
    // Lets the meter table ask the gate before it acts, as its commands do not all come from
    // controls the gate can switch.
    meterTable_.hooks.busy = [this] { return gate_.busy(); };
    // A TCP link's connect wait lets events run inside openLink, before the operation has closed
    // the gate: a click or tick then must not start a second operation.
    gate_.alsoBusy = [this] { return link_->connectWaiting(); };

    // The reply timers tick through the reply wait, which moves a tick earlier with Fast replies.
    wait_.attach(f.Timer_respond, [this] { scan_.onReplyTick(); });
    wait_.attach(f.Timer_secondary, [this] { search_.onSelectionTick(); });
    wait_.attach(f.Timer_readall, [this] { reader_.onReadAllTick(); });
    wait_.attach(f.Timer_free_command, [this] {
        command_.onAnswerTick();
        rvnqPage_.answerTicked();  // the next RVN-Q command of a click, once the answer is shown
    });
    // Several batch operations share this one timer; Timer_setTimer finds out which of them the
    // tick is for.
    wait_.attach(f.Timer_set, [this] { Timer_setTimer(); });
    wireTovik();

    // Button1 is left out on purpose: it stops a search, so it has to stay usable while one runs.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &f.Butt_find_primary, &f.Butt_find_id, &f.Butt_find_all, &f.Butt_readonce, &f.Butt_readall,
             &f.Readselected1, &f.Readallmeters1, &f.Fullread1, &f.Butt_command_send, &f.Butt_load_data,
             &f.Importfile1, &f.Butt_reset, &f.Butt_set_address, &f.Butt_set_baud, &f.Butt_set_id,
             &f.Butt_set_medium, &f.Butt_set_unit, &f.Butt_set_pulse, &f.Butt_setValue, &f.Butt_counterType,
             &f.BitBtn19, &f.BitBtn22})
        gate_.addStarter(window_.switchOf(*c));

    // The search worker reads Retry through a copy the user-interface thread keeps fresh.
    auto& retryEdit = settings_.form().Edit_retry_read;
    // The handler already on the box is captured before it is replaced, and runs first, so the
    // settings dialog keeps its own reaction to a change.
    retryEdit.onChange = [this, previous = retryEdit.onChange] {
        if (previous) previous();
        opState_.retryCopy = settings_.form().UD_retry_read.position();
    };
}

// Sends a tick to the operation that owns the current batch. batchMode must therefore be set
// before the timer is armed, and a new mode needs a case here or its batch stops after the first
// step.
void MainWindow::Timer_setTimer() {
    switch (opState_.batchMode) {
        case ops::BatchMode::Read:
            reader_.onBatchTick();
            break;
        // Baud, pulse width, medium and unit share the one tick handler of config_.
        case ops::BatchMode::Baud:
        case ops::BatchMode::PulseWidth:
        case ops::BatchMode::Medium:
        case ops::BatchMode::Unit:
            config_.onBatchTick();
            break;
        case ops::BatchMode::TovikAdd:
            tovikList_.onAddMarkedTick();
            break;
        // A tick that arrives when no batch is running does nothing.
        case ops::BatchMode::None:
            break;
    }
}

// FormClose stops the search as well; this covers a window destroyed without having been closed.
MainWindow::~MainWindow() {
    // A search still running ends here, while everything it reaches is alive.
    search_.stopAndWait();
}

// Loading and saving both take their targets from here, so the two work on the same form, state
// and folder.
SettingTargets MainWindow::settingTargets() {
    return {form_, &state_, platform_.environment().programFolder()};
}

// The parts are joined without a separator, so the program folder must end in one.
std::string MainWindow::settingsPath() const {
    auto& env = platform_.environment();
    return env.programFolder() + env.programName() + ".ini";
}

// The settings come first, because the timer intervals, the language and the column count below
// are taken from what they load. The running state is then reset, whatever the settings hold.
void MainWindow::FormCreate() {
    auto& f = form_;
    // Without a settings file the profile is empty and the reads fall back on their defaults.
    loadSettings(IniFile(settingsPath()), kMainWindowRows, settingTargets());

    f.PageControl1.setActivePage(&f.TabSheet1);

    for (ui::Timer* t : f.replyTimers()) t->setInterval(f.UD_timeout.position());
    // The copy and the timer intervals must hold the same value; Edit_timeoutChange updates both
    // in the same way.
    opState_.timeoutCopy = f.UD_timeout.position();

    // From here on the state says that no operation is running and no address has been chosen.
    opState_.currentAddress = ops::kNoAddress;
    opState_.scanRunning = false;
    opState_.autoAddressing = false;
    opState_.matchById = false;
    link_->state().gatewayArrived = false;
    link_->state().overloadTicks = 0;
    f.Check_nke.setChecked(false);

    // Code 2 means Italian; any other value, an unknown one included, shows English.
    bool it = state_.languageCode == 2;
    f.Italian1.setChecked(it);
    f.English1.setChecked(!it);
    applyLanguage();

    f.Check_hex.setChecked(true);

    auto& ls = link_->state();
    // One chained assignment clears the five flags together, so the window starts with no link
    // marked as open.
    ls.serialOpen = ls.gatewayConnected = ls.listenerOpen = ls.xportConnected = ls.lumoConnected = false;
    ls.packetCounter = 1;

    state_.clearMarks();
    state_.gridDoubleClicked = false;
    state_.wirelessRowSelected.fill(false);
}

// Takes the language from state_, not from the menu ticks, so callers set languageCode first. It
// can run as often as needed, and FormActivate repeats it at each activation.
void MainWindow::applyLanguage() {
    auto& f = form_;
    const bool it = state_.languageCode == 2;
    auto& grid = f.Grid_bmeters;
    // Set before the headings are written, because the number of extra columns can differ from one
    // run to the next.
    grid.setColCount(forms::MainForm::kMeterColumns + state_.extraColumns);
    for (std::size_t c = 0; c < kMeterHeadings.size(); ++c)
        grid.setCell(static_cast<int>(c), 0, std::string(it ? kMeterHeadings[c].italian : kMeterHeadings[c].english));
    // The wireless table has English headings only; they serve both languages.
    if (auto* wireless = dynamic_cast<ui::StringGrid*>(f.find("Grid_rvn")))
        for (std::size_t c = 0; c < kWirelessHeadings.size(); ++c)
            wireless->setCell(static_cast<int>(c), 0, std::string(kWirelessHeadings[c]));
    // The table covers controls of several pages; a name not found on the form is skipped.
    for (const auto& row : kMainCaptions)
        if (ui::Control* c = f.find(row.control)) c->setCaption(std::string(it ? row.italian : row.english));
    history_.applyLanguage(it);
}

// The window can be activated many times in a run, so what is done here has to bear repeating.
void MainWindow::FormActivate() {
    applyLanguage();
    auto& s = settings_.form();
    if (s.Check_ethernet.checked()) {
        auto& ls = link_->state();
        // Opens the listener if it is not open yet and no gateway is connected, so returning to
        // the window does not disturb a link in use.
        if (!ls.listenerOpen && !ls.gatewayConnected && openListener) openListener(s.Edit_tcp_port.text());
    } else if (s.Check_lumo_server.checked()) {
        // The parser writes straight into the link's state, so the lock is held throughout the
        // call.
        std::lock_guard lock(link_->bufferLock());
        links::parseNetworkNumber(s.Edit_net_number.text(), link_->state().networkNumber);
    }
}

// The order matters: the settings are saved first, then the search is stopped, and only then is
// the serial port it may be using closed. The login window comes last.
void MainWindow::FormClose() {
    auto& f = form_;
    // A failed save ends in a warning, not in an exception, so the search and the port are still
    // shut down.
    try {
        // The file is read again here, so lines written to it since the start are kept when it is
        // saved.
        IniFile ini(settingsPath());
        saveSettings(ini, kMainWindowRows, settingTargets());
        ini.save();
    } catch (const std::exception&) {
        warnNotSaved(platform_.dialogs(), f.name());
    }
    search_.stopAndWait();
    // The call toggles, so the state is tested first; on a closed port it would open one.
    if (link_->state().serialOpen) link_->toggleSerialPort();
    if (closeLogin) closeLogin();
}

void MainWindow::Exit1Click() {
    const bool it = italian();
    auto answer = platform_.dialogs().messageBox({.owner = form_.name(),
                                                  .text = std::string(text(Text::ExitQuestion, it)),
                                                  .caption = std::string(text(Text::ExitCaption, it)),
                                                  .icon = platform::Icon::Warning,
                                                  .buttons = platform::Buttons::YesNo});
    // Any answer but Yes leaves the program running. Closing the form leads to FormClose, where
    // the settings are saved.
    if (answer == platform::Answer::Yes) form_.close();
}

void MainWindow::About2Click() {
    // The application supplies the windows as functions; one that is not set makes the menu item
    // do nothing. The settings and users items work in the same way.
    if (showAbout) showAbout();
}

void MainWindow::UserManual2Click() {
    // One manual, in English, serves both interface languages.
    const std::string manual = platform_.environment().programFolder() + "UsrManRVN.pdf";
    // A desktop without a PDF viewer says why only on a terminal: the user is told here.
    platform_.shell().openDocument(manual, [this, manual](const std::string& reason) {
        // The language is read when the failure is reported, not at the click, because it may have
        // been switched in between. The path is captured by copy for the same reason of time: this
        // function may have returned by then.
        const bool it = italian();
        platform_.dialogs().messageBox(
            {.owner = form_.name(),
             .text = std::string(text(Text::ManualNotOpened, it)) + "\n" + manual + "\n(" + reason + ")",
             .caption = std::string(text(Text::ManualCaption, it)),
             .icon = platform::Icon::Warning,
             .buttons = platform::Buttons::Ok});
    });
}

void MainWindow::Settings1Click() {
    if (showSettings) showSettings();
}

void MainWindow::Users1Click() {
    if (showUsers) showUsers();
}

// Both ticks are set by hand so that exactly one stays on, and languageCode is set before
// applyLanguage reads it.
void MainWindow::English1Click() {
    form_.English1.setChecked(true);
    form_.Italian1.setChecked(false);
    state_.languageCode = 1;
    applyLanguage();
}

// The ticks and the code must change together: the captions follow languageCode, while the link
// settings take the language from the Italian1 tick.
void MainWindow::Italian1Click() {
    form_.English1.setChecked(false);
    form_.Italian1.setChecked(true);
    state_.languageCode = 2;
    applyLanguage();
}

// New intervals go to all the reply timers at once, and the copy in opState_ follows, so that code
// reading the copy waits as long as the timers do.
void MainWindow::Edit_timeoutChange() {
    const int timeout = form_.UD_timeout.position();
    for (ui::Timer* t : form_.replyTimers()) t->setInterval(timeout);
    opState_.timeoutCopy = timeout;
}

int MainWindow::countSelectedRows() const { return meterTable_.countSelectedRows(); }

}  // namespace app
