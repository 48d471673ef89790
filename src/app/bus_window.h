#pragma once
// The operations' port to the main window: their timers, progress bar, controls and the inputs
// they write back, mapped to the main window's controls; and the settings in force they read,
// taken from the settings dialog and the main window.
#include <map>
#include <memory>

#include "forms/main_form.h"
#include "forms/settings_form.h"
#include "operations/bus_context.h"

namespace app {

// A control of a window as the gate and the operations see it.
class ControlSwitch : public ops::Switch {
public:
    explicit ControlSwitch(ui::Control& control) : control_(control) {}
    bool enabled() const override { return control_.enabled(); }
    void setEnabled(bool on) override { control_.setEnabled(on); }
    ui::Control& control() { return control_; }

private:
    ui::Control& control_;
};

class BusWindow : public ops::WindowPort {
public:
    BusWindow(forms::MainForm& form, const platform::Locale& locale);

    ops::TimerPort& timer(ops::Timer timer) override;
    ops::Switch& control(ops::Control control) override;
    void setVisible(ops::Control control, bool visible) override;
    void setCaption(ops::Control control, const std::string& caption) override;

    void setProgressRange(int minimum, int maximum) override;
    void setProgress(int position) override;
    int progress() const override;
    int progressMaximum() const override;
    void showProgress(bool visible) override;

    void showScanRange(int low, int high) override;
    void showSearchId(const std::string& id) override;
    void showNewAddress(int address) override;
    void clearBroadcast() override;
    void showHexCommand() override;
    void setText(ops::Control control, const std::string& text) override;
    void setChecked(ops::Control control, bool checked) override;
    void showFilters(const std::vector<std::string>& entries) override;
    void holdForAutoAddress(bool hold) override;
    // "2 meters found in 3.4 s", in the status bar: the log's lines are the operation's own.
    void reportFound(int meters, std::int64_t ms) override;

    // The one adapter of a control, for the gate's starters (menu items and buttons alike).
    ops::Switch& switchOf(ui::Control& control);

private:
    class TimerAdapter : public ops::TimerPort {
    public:
        explicit TimerAdapter(ui::Timer& timer) : timer_(timer) {}
        void setEnabled(bool on) override { timer_.setEnabled(on); }
        bool enabled() const override { return timer_.enabled(); }

    private:
        ui::Timer& timer_;
    };
    ui::Control& controlOf(ops::Control control);

    forms::MainForm& f_;
    const platform::Locale& locale_;
    std::map<ops::Timer, std::unique_ptr<TimerAdapter>> timers_;
    std::map<ui::Control*, std::unique_ptr<ControlSwitch>> switches_;
    struct Saved {
        ui::Control* control;
        bool enabled;
    };
    std::vector<Saved> heldForAutoAddress_;
};

// The settings in force, as the operations read them.
ops::BusSettings busSettings(const forms::MainForm& main, const forms::SettingsForm& settings);

}  // namespace app
