#include "tools/cli/cli_settings.h"

#include <algorithm>

#include "app/ini_file.h"
#include "app/link_adapter.h"
#include "app/settings_dialog.h"
#include "app/settings_rows.h"
#include "operations/reply_wait.h"

namespace cli {

namespace {

// The main window's integer key, with its default and range.
long long mainWindowNumber(const app::IniFile& ini, std::string_view key) {
    const auto& rows = app::kMainWindowRows;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [key](const app::SettingRow& r) { return r.key == key; });
    return app::readSettingNumber(ini, *row);
}

}  // namespace

Settings loadSettings(platform::Platform& platform, const std::string& iniPath, const Options& o) {
    // The settings dialog's own loading, with its interlocks: of several links stored as ticked the
    // same one wins as in the window.
    app::SettingsDialog dialog(platform, iniPath);
    dialog.loadFromFile();
    const forms::SettingsForm& s = dialog.form();
    const app::IniFile ini(iniPath);

    Settings out;
    out.link = app::linkSettingsFrom(s, false);
    // The command line starts nothing by itself when a gateway calls, and sends it no pings.
    out.link.autoReadPrimary = out.link.autoSearchSecondary = out.link.keepAlive = false;
    if (o.port) {
        out.link.kind = links::LinkKind::Serial;
        out.link.portName = *o.port;
    }
    if (o.sim) out.link.kind = links::LinkKind::Serial;
    if (o.baud)
        out.link.speedText = std::to_string(*o.baud);
    else if (o.sim && !o.ini)
        out.link.speedText = "2400";  // the demo network's speed: at 300 Bd its replies outlast the wait
    if (o.parity) out.link.parityText = *o.parity;

    out.bus = {.retry = o.retry.value_or(s.UD_retry_read.position()),
               .timeoutMs = o.timeoutMs.value_or(static_cast<int>(mainWindowNumber(ini, "Timeout"))),
               .italian = false,
               .useNke = o.sndNke,
               .broadcast = false,
               .globalInit = s.Global_init.checked(),
               .multiTelegram = o.multi || s.Check_multitelegram.checked(),
               .lsbFirst = o.lsb || s.Check_LSB.checked(),
               .fastReplies = o.fast || s.Check_fastReply.checked(),
               .baud = ops::lineBaud(out.link.speedText),
               .gatewayAutoRead = false,
               .lumoNetworkNumber = s.Edit_net_number.text(),
               .asciiCommand = o.ascii};
    out.decodeApator = s.Check_decodeApator.checked();
    out.separators = ops::csv::separators(s.Edit_export_separator.text(), s.Edit_decimal.text());
    out.extraColumns = static_cast<int>(mainWindowNumber(ini, "Count"));
    return out;
}

}  // namespace cli
