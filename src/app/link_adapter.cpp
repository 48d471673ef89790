/*
 * Translates between the windows and the link module, in both directions. linkSettingsFrom copies
 * the boxes of the settings dialog into a plain LinkSettings value, and linkHooksFor builds the
 * callbacks by which a link changes the windows or starts a bus operation. The status text and the
 * serial port state go through UiThread, so they may be reported from any thread.
 */
#include "app/link_adapter.h"

#include "mbus/tovik_commands.h"

namespace app {

// The thread that constructed the object counts as the user-interface thread. Work posted from
// another thread runs after run has returned, so fn must own what it uses.
void UiThread::run(std::function<void()> fn) const {
    if (std::this_thread::get_id() == id_)
        fn();
    else
        scheduler_.post(std::move(fn));
}

links::LinkSettings linkSettingsFrom(const forms::SettingsForm& s, bool italian) {
    // With none of the three boxes ticked, kind keeps the default of LinkSettings. If several are
    // ticked, the first tested wins: gateway, then Lumo, then Xport.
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
    out.remoteIp = s.Edit_nodra_ip.text();
    out.remotePortText = s.Edit_nodra_port.text();
    out.ethTimeout = s.UD_eth_timeout.position();
    out.listenPortText = s.Edit_tcp_port.text();
    out.listenAddress = s.Edit_listen_address.text();
    out.acceptedNetworks = s.Edit_accepted_networks.text();
    out.autoReadPrimary = s.Check_autombus.checked();
    out.autoSearchSecondary = s.Check_autoSecondary.checked();
    out.keepAlive = s.Check_keepAlive.checked();
    return out;
}

// The hooks hold references to both forms, the state and the UiThread, so all four must outlive
// the link that receives them.
links::LinkHooks linkHooksFor(forms::MainForm& main, forms::SettingsForm& settings, ops::OperationState& state,
                              const UiThread& ui, std::function<bool()> busy) {
    links::LinkHooks hooks;
    // The text is captured by value because the posted work may run after the caller's string has
    // gone.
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
    hooks.secretOf = mbus::tovik::secretOf;

    // The gateway listener's hooks are called on the user-interface thread.
    auto timer = [](ui::Timer& t) {
        return links::LinkTimer{.start =
                                    [&t](int ms) {
                                        // Switched off before the new interval is set, so that a
                                        // start while the timer is running begins a new period.
                                        t.setEnabled(false);
                                        t.setInterval(ms);
                                        t.setEnabled(true);
                                    },
                                .stop = [&t] { t.setEnabled(false); }};
    };
    hooks.keepAliveTimer = timer(main.Timer_keepAlive);
    hooks.closeSocketTimer = timer(main.Timer_close_socket);
    hooks.gatewayRegistered = [&main] { main.bringToFront(); };
    // The bus operations' own buttons, as a click of the program would press them.
    hooks.autoReadPrimary = [&main] { main.Butt_find_primary.click(); };
    hooks.autoSearchSecondary = [&main] {
        // Must come before the click, whose handler reads this box. In M-Bus secondary addressing
        // an F digit matches any digit, so eight of them select every meter.
        main.Edit_id.setText("FFFFFFFF");
        main.Butt_find_id.click();
    };
    // An operation runs while the one-operation gate is closed or one of its reply timers is armed.
    hooks.operationRunning = [&main, busy = std::move(busy)] {
        // An empty busy function is allowed, as the default argument gives one; the timers alone
        // decide then.
        if (busy && busy()) return true;
        for (ui::Timer* t : main.replyTimers())
            if (t->enabled()) return true;
        return main.Timer_auto_address.enabled();
    };
    return hooks;
}

}  // namespace app
