#include "app/link_adapter.h"

#include "tovik/commands.h"

namespace app {

void UiThread::run(std::function<void()> fn) const {
    if (std::this_thread::get_id() == id_)
        fn();
    else
        scheduler_.post(std::move(fn));
}

links::LinkSettings linkSettingsFrom(const forms::SettingsForm& s, bool italian) {
    links::LinkSettings out;
    if (s.Check_ethernet.checked())
        out.kind = links::LinkKind::Gateway;
    else if (s.Check_lumo_server.checked())
        out.kind = links::LinkKind::Lumo;
    else if (s.Check_xport.checked())
        out.kind = links::LinkKind::Xport;
    out.portName = s.Combo_com_name.text();
    out.speedText = s.Combo_com_speed.text();
    out.parityText = s.Combo_com_parity.text();
    out.use5B = s.Check_5B.checked();
    out.timerReload = s.UD_timerReload.position();
    out.networkNumberText = s.Edit_net_number.text();
    out.closeTcp = s.Check_closeTCP.checked();
    out.italian = italian;
    return out;
}

links::LinkHooks linkHooksFor(forms::MainForm& main, forms::SettingsForm& settings, forms::MainState& state,
                              const UiThread& ui) {
    links::LinkHooks hooks;
    hooks.status = [&main, &ui](const std::string& text) {
        ui.run([&main, text] { main.StatusBar1.setPanelText(0, text); });
    };
    hooks.serialPortOpen = [&settings, &ui](bool open) {
        ui.run([&settings, open] {
            settings.Combo_com_name.setEnabled(!open);
            settings.Combo_com_speed.setEnabled(!open);
            settings.Combo_com_parity.setEnabled(!open);
            settings.Butt_open_port.setCaption(open ? "Disconnect" : "Connect to port");
        });
    };
    hooks.linkClosed = [&state] { state.fullReadMode = false; };
    hooks.secretOf = tovik::secretOf;
    return hooks;
}

}  // namespace app
