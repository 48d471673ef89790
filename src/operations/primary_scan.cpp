#include "operations/primary_scan.h"

#include <exception>
#include <utility>

#include "common/text.h"
#include "mbus/frames.h"

namespace ops {

namespace {

constexpr int kGlobalInitWaitMs = 1400;
constexpr int kFilterReadWaitMs = 1000;

bool networkBuffered(links::LinkKind k) {
    return k == links::LinkKind::Gateway || k == links::LinkKind::Lumo;
}

}  // namespace

int addressNumber(const std::string& text) {
    const auto n = common::parseInt(common::trim(text));
    if (!n || *n < 0 || *n > 255) return -1;
    return static_cast<int>(*n);
}

bool decideClearTable(BusContext& c) {
    auto& s = c.settings;
    const bool autoRead = s.Check_ethernet.checked() &&
                          (s.Check_autombus.checked() || s.Check_autoSecondary.checked()) &&
                          c.link.state().packetCounter == 1;
    if (autoRead) {
        c.table.Butt_clear_gridClick();
        return true;
    }
    const bool it = c.italian();
    const auto answer = c.platform.dialogs().messageBox(
        {.owner = c.form.name(),
         .text = it ? "Vuoi cancellare la tabella?" : "Do you want to clear the table?",
         .caption = it ? "Conferma cancellazione" : "Clear confirmation",
         .icon = platform::Icon::Warning,
         .buttons = platform::Buttons::YesNoCancel});
    if (answer == platform::Answer::Cancel) return false;
    if (answer == platform::Answer::Yes) c.table.Butt_clear_gridClick();
    return true;
}

PrimaryScan::PrimaryScan(BusContext& context, BusHooks& hooks) : c_(context), hooks_(hooks) {}

void PrimaryScan::sendNke(int address) {
    c_.link.sendTelegram(mbus::sndNke(static_cast<std::uint8_t>(address & 0xFF)));
}

int PrimaryScan::singleTarget() const {
    if (c_.form.Check_broadcast.checked()) return 0xFE;
    return addressNumber(c_.state.currentAddress);
}

void PrimaryScan::beginSingleRead() {
    telegrams_ = 0;
    lastTelegram_.clear();
    repeated_ = false;
}

void PrimaryScan::Butt_find_primaryClick() {
    auto& f = c_.form;
    auto& st = c_.state;
    if (st.scanRunning) {
        stopScan();
        return;
    }
    if (c_.gate.busy()) return;
    if (f.Edit_address_min.text().empty() || f.Edit_address_max.text().empty()) return;
    // The table is only offered for clearing once the link is there, so a missing port wipes nothing.
    if (!c_.link.openLink()) return;
    if (!decideClearTable(c_)) {
        c_.link.closeLink();
        return;
    }
    f.Timer_keepAlive.setEnabled(false);
    if (f.UD_address_min.position() > f.UD_address_max.position()) {
        const int low = f.UD_address_max.position(), high = f.UD_address_min.position();
        f.UD_address_min.setPosition(low);
        f.UD_address_max.setPosition(high);
    }
    st.scanAddress = f.UD_address_min.position();
    if (c_.settings.Global_init.checked()) {
        sendNke(0xFF);
        c_.platform.scheduler().sleep(kGlobalInitWaitMs);
    }
    requestScanAddress(false);
    st.retryCount = 0;
    st.scanRunning = true;
    f.Butt_find_primary.setCaption("Stop");
    c_.gate.begin(&f.Butt_find_primary);
    for (ui::Control* ctl :
         {static_cast<ui::Control*>(&f.Butt_readall), static_cast<ui::Control*>(&f.Butt_readonce),
          static_cast<ui::Control*>(&f.Group_advanced), static_cast<ui::Control*>(&f.Butt_find_id),
          static_cast<ui::Control*>(&f.Butt_find_all), static_cast<ui::Control*>(&f.Butt_command_send)})
        ctl->setEnabled(false);
    f.BitBtn22.setEnabled(false);
    try {
        f.ProgressBar1.minimum = 0;
        f.ProgressBar1.maximum = f.UD_address_max.position() - f.UD_address_min.position();
        f.ProgressBar1.setPosition(0);
        f.ProgressBar1.setVisible(true);
    } catch (const std::exception& e) {
        c_.log.append(e.what());
    }
    f.Timer_readall.setEnabled(false);
    f.Timer_secondary.setEnabled(false);
    f.Timer_respond.setEnabled(true);
}

void PrimaryScan::stopScan() {
    auto& f = c_.form;
    f.Butt_find_primary.setCaption(c_.italian() ? "Cerca" : "Find");
    f.Timer_respond.setEnabled(false);
    c_.state.scanRunning = false;
    c_.state.fullReadMode = false;
    for (ui::Control* ctl :
         {static_cast<ui::Control*>(&f.Butt_readall), static_cast<ui::Control*>(&f.Butt_readonce),
          static_cast<ui::Control*>(&f.Group_advanced), static_cast<ui::Control*>(&f.Butt_find_id),
          static_cast<ui::Control*>(&f.Butt_find_all), static_cast<ui::Control*>(&f.Butt_command_send)})
        ctl->setEnabled(true);
    f.BitBtn22.setEnabled(true);
    f.ProgressBar1.setVisible(false);
    f.ProgressBar1.setPosition(0);
    c_.finish();
}

void PrimaryScan::requestScanAddress(bool logLine) {
    const int a = c_.state.scanAddress;
    if (c_.form.Check_nke.checked()) {
        sendNke(a);
        return;
    }
    // The tail of a cut reply must not spoil the next address.
    c_.link.purgeSerial(true);
    c_.link.sendRequest(a);
    if (logLine) c_.log.append("Reading device " + std::to_string(a));
}

void PrimaryScan::repeatRequest() {
    const bool nke = c_.form.Check_nke.checked();
    requestScanAddress(true);
    if (!nke && networkBuffered(c_.link.chosenLink())) c_.link.clearGatewayBuffer();
}

void PrimaryScan::askNext() {
    auto& st = c_.state;
    auto& f = c_.form;
    ++st.scanAddress;
    st.retryCount = 0;
    if (st.scanAddress > f.UD_address_max.position()) {
        stopScan();
        return;
    }
    c_.link.clearGatewayBuffer();
    c_.link.clearXportBuffer();
    auto& bar = f.ProgressBar1;
    if (f.Check_nke.checked()) {
        sendNke(st.scanAddress);
        if (bar.position() < bar.maximum) bar.setPosition(bar.position() + 1);
    } else {
        requestScanAddress(true);
        if (bar.position() < bar.maximum - 1) bar.setPosition(bar.position() + 1);
    }
}

bool PrimaryScan::mayReadMore() {
    if (repeated_) {
        c_.log.append("Multi-telegram read stopped: the meter sent the same telegram again");
        return false;
    }
    if (telegrams_ >= kMaxTelegrams) {
        c_.log.append("Multi-telegram read stopped after " + std::to_string(kMaxTelegrams) + " telegrams");
        return false;
    }
    return true;
}

void PrimaryScan::dropPendingFilterReads() {
    auto& st = c_.state;
    st.pendingManufacturerFilterRead = st.pendingIdFilterRead = st.pendingMediumFilterRead = false;
}

void PrimaryScan::runPendingFilterReads() {
    auto& st = c_.state;
    const std::pair<bool*, std::function<void()>*> reads[] = {
        {&st.pendingManufacturerFilterRead, &hooks_.readManufacturerFilter},
        {&st.pendingIdFilterRead, &hooks_.readIdFilter},
        {&st.pendingMediumFilterRead, &hooks_.readMediumFilter}};
    for (auto [pending, start] : reads) {
        if (!*pending) continue;
        c_.platform.scheduler().sleep(kFilterReadWaitMs);
        *pending = false;
        if (*start) (*start)();
    }
}

void PrimaryScan::Timer_respondTimer() {
    auto& f = c_.form;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived();
    if (!received) return;  // a gateway's packet is still awaited
    const common::Bytes& reply = *received;
    const bool scanning = st.scanRunning;

    if (reply.empty()) {
        if (!scanning) {
            c_.log.append("No response from address " + st.currentAddress);
            f.Timer_respond.setEnabled(false);
            st.fullReadMode = false;
            st.moreRecords = false;
            st.rereadPending = false;  // a re-read that got no answer is over
            dropPendingFilterReads();
            beginSingleRead();
            c_.finish();
            return;
        }
        if (++st.retryCount <= c_.retry()) {
            repeatRequest();
            return;
        }
    } else if (reply.size() == 1 && reply[0] == 0xE5) {
        c_.log.append("0xE5 (Acknowledge) 1");
        if (networkBuffered(c_.link.chosenLink())) c_.link.clearGatewayBuffer();
        if (f.Check_nke.checked()) {
            c_.link.purgeSerial(true);
            if (scanning) {
                c_.link.sendRequest(st.scanAddress);
                c_.log.append("Reading device " + std::to_string(st.scanAddress));
            } else if (const int target = singleTarget(); target >= 0) {
                c_.link.sendRequest(target);
            }
            return;
        }
    } else {
        const bool valid = c_.decodeReply(reply);
        if (!scanning) {
            repeated_ = telegrams_ > 0 && reply == lastTelegram_;
            lastTelegram_ = reply;
            ++telegrams_;
        }
        if (!valid && scanning && ++st.retryCount <= c_.retry()) {
            repeatRequest();
            return;
        }
    }

    if (scanning) {
        askNext();
        return;
    }
    if (st.rereadPending) {
        c_.link.clearGatewayBuffer();
        c_.link.clearXportBuffer();
        c_.link.purgeSerial(true);
        if (const int target = singleTarget(); target >= 0) c_.link.sendRequest(target);
        st.rereadPending = false;
        return;
    }
    if (st.moreRecords && c_.settings.Check_multitelegram.checked()) {
        st.moreRecords = false;
        if (mayReadMore()) {
            c_.link.purgeSerial(true);
            if (const int target = singleTarget(); target >= 0) c_.link.sendRequest(target);
            return;
        }
    }
    f.Timer_respond.setEnabled(false);
    st.fullReadMode = false;
    beginSingleRead();
    c_.finish();
    runPendingFilterReads();
}

}  // namespace ops
