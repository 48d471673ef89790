#include "link/link_manager.h"

#include <exception>
#include <utility>

#include "common/text.h"
#include "mbus/frames.h"

namespace links {

namespace {

constexpr std::array kSpeeds{300, 2400, 4800, 9600, 19200};

struct ParityName {
    std::string_view text;
    platform::Parity parity;
};
constexpr std::array kParities{
    ParityName{"None", platform::Parity::None}, ParityName{"Even", platform::Parity::Even},
    ParityName{"Odd", platform::Parity::Odd}, ParityName{"Mark", platform::Parity::Mark},
    ParityName{"Space", platform::Parity::Space}};

// The receiver's key command: 68 1B 1B 68 53 A 51 0F FF 0A 14, the meter ID, then 16 key bytes.
constexpr std::size_t kKeyCommandKeyOffset = 15;
constexpr std::size_t kKeyLength = 16;
bool isKeyCommand(const common::Bytes& t) {
    return t.size() >= kKeyCommandKeyOffset + kKeyLength && t[0] == 0x68 && t[6] == 0x51 && t[7] == 0x0F &&
           t[8] == 0xFF && t[9] == 0x0A;
}

}  // namespace

LinkManager::LinkManager(platform::Platform& platform, forms::MainForm& main, forms::SettingsForm& settings,
                         forms::MainState& mainState, common::EventLog& log)
    : platform_(platform),
      main_(main),
      settings_(settings),
      mainState_(mainState),
      log_(log),
      comm1_(platform.createSerialPort()),
      socket1_(platform.createTcpServer()),
      lumoClient_(platform.createTcpClient()),
      xportSocket_(platform.createTcpClient()) {}

LinkManager::~LinkManager() = default;

LinkKind LinkManager::chosenLink() const {
    if (settings_.Check_ethernet.checked()) return LinkKind::Gateway;
    if (settings_.Check_lumo_server.checked()) return LinkKind::Lumo;
    if (settings_.Check_xport.checked()) return LinkKind::Xport;
    return LinkKind::Serial;
}

std::string LinkManager::sentLine(const common::Bytes& telegram) {
    std::string line = "Sent: ";
    if (!isKeyCommand(telegram)) return line + common::hexLine(telegram);
    for (std::size_t i = 0; i < telegram.size(); ++i) {
        bool key = i >= kKeyCommandKeyOffset && i < kKeyCommandKeyOffset + kKeyLength;
        line += key ? std::string("**") : common::hexByte(telegram[i]);
        line += ' ';
    }
    return line;
}

bool LinkManager::openLink() {
    std::lock_guard lock(linkLock_);
    switch (chosenLink()) {
        case LinkKind::Serial:
            if (!state_.serialOpen) toggleSerialPort();
            if (!state_.serialOpen) return false;
            purgeSerial();
            return true;
        case LinkKind::Xport:
            if (connectXport) connectXport();
            return state_.xportConnected;
        case LinkKind::Lumo:
            if (connectLumo) connectLumo();
            return state_.lumoConnected;
        case LinkKind::Gateway:
            clearGatewayBuffer();
            return state_.gatewayConnected;
    }
    return false;
}

void LinkManager::closeLink() {
    std::lock_guard lock(linkLock_);
    LinkKind kind = chosenLink();
    if (kind == LinkKind::Gateway) clearGatewayBuffer();
    mainState_.fullReadMode = false;
    switch (kind) {
        case LinkKind::Serial:
            purgeSerial();
            if (state_.serialOpen) toggleSerialPort();
            break;
        case LinkKind::Xport:
            if (state_.xportConnected) xportSocket_->disconnect();
            state_.xportConnected = false;
            break;
        case LinkKind::Lumo:
            if (settings_.Check_closeTCP.checked()) {
                if (state_.lumoConnected) lumoClient_->disconnect();
                state_.lumoConnected = false;
            }
            break;
        case LinkKind::Gateway:
            break;
    }
}

void LinkManager::sendToGateway(const common::Bytes& packet, bool needBoth) {
    bool reachable = needBoth ? state_.listenerOpen && state_.gatewayConnected
                              : state_.listenerOpen || state_.gatewayConnected;
    if (packet.empty() || !reachable) return;
    clearGatewayBuffer();
    socket1_->send(0, packet);
    ++state_.packetCounter;
}

void LinkManager::sendToLumo(const common::Bytes& telegram, std::uint8_t body) {
    if (!state_.lumoConnected) return;
    clearGatewayBuffer();
    common::Bytes packet;
    if (body == kBodyRequest) {
        // A request already carries the number typed now.
        parseNetworkNumber(settings_.Edit_net_number.text(), state_.networkNumber);
        packet = wrapPacket(telegram, body, state_.packetCounter, state_.networkNumber);
    } else {
        // A telegram carries the number in force; a new one takes effect from the next packet.
        packet = wrapPacket(telegram, body, state_.packetCounter, state_.networkNumber);
        parseNetworkNumber(settings_.Edit_net_number.text(), state_.networkNumber);
    }
    if (packet.empty()) return;
    lumoClient_->send(packet);
    ++state_.packetCounter;
}

void LinkManager::sendWithStyle(const common::Bytes& telegram, const SendStyle& style) {
    std::lock_guard lock(linkLock_);
    if (style.purgeFirst) purgeSerial();
    const LinkKind kind = chosenLink();
    switch (kind) {
        case LinkKind::Gateway:
        case LinkKind::Lumo:
            try {
                if (kind == LinkKind::Gateway)
                    sendToGateway(wrapPacket(telegram, style.body, state_.packetCounter, state_.networkNumber),
                                  style.gatewayNeedsBoth);
                else
                    sendToLumo(telegram, style.body);
            } catch (const std::exception& e) {
                log_.append(style.gatewayFailure + e.what());
            }
            return;
        case LinkKind::Xport:
            try {
                std::lock_guard buffers(state_.bufferLock);
                state_.xportBuffer.clear();
                if (state_.xportConnected) xportSocket_->send(telegram);
            } catch (const std::exception& e) {
                log_.append(style.gatewayFailure + e.what());
            }
            return;
        case LinkKind::Serial:
            if (state_.serialOpen) {
                try {
                    state_.lastWriteMs = platform_.scheduler().elapsedMs();
                    state_.lastWriteSize = telegram.size();
                    comm1_->write(telegram);
                } catch (const std::exception& e) {
                    log_.append(style.serialFailureWithText ? style.serialFailure + e.what() : style.serialFailure);
                }
            }
            if (style.logSent) log_.append(sentLine(telegram));
            return;
    }
}

void LinkManager::sendTelegram(const common::Bytes& telegram) {
    sendWithStyle(telegram, {.body = kBodyTelegram,
                             .purgeFirst = true,
                             .logSent = true,
                             .gatewayFailure = "Socket exception during sending telegram - ",
                             .serialFailure = "Can not write to serial COM port - "});
}

void LinkManager::sendRequest(int address) {
    auto a = static_cast<std::uint8_t>(address & 0xFF);
    sendWithStyle(mbus::reqUd2(a, settings_.Check_5B.checked()), {.body = kBodyRequest,
                          .gatewayFailure = "Socket exception during normal read - ",
                          .serialFailure = "Can not write to COM port - reading device " + std::to_string(a),
                          .serialFailureWithText = false});
}

void LinkManager::sendGatewayCommand(const common::Bytes& telegram) {
    std::lock_guard lock(linkLock_);
    try {
        common::Bytes packet = wrapPacket(telegram, kBodyRequest, state_.packetCounter, state_.networkNumber);
        if (packet.empty()) return;
        clearGatewayBuffer();
        LinkKind kind = chosenLink();
        if (kind == LinkKind::Gateway) {
            state_.listenerOpen = true;
            state_.gatewayConnected = true;
            socket1_->send(0, packet);
            ++state_.packetCounter;
        } else if (kind == LinkKind::Lumo && state_.lumoConnected) {
            lumoClient_->send(packet);
            ++state_.packetCounter;
        }
    } catch (const std::exception& e) {
        log_.append(std::string("Socket exception during setting DSV parameters - ") + e.what());
    }
}

std::optional<common::Bytes> LinkManager::takeReceived(const ReceiveStyle& style) {
    std::lock_guard lock(linkLock_);
    switch (chosenLink()) {
        case LinkKind::Gateway: {
            std::lock_guard buffers(state_.bufferLock);
            if (state_.gatewayArrived) {
                state_.gatewayArrived = false;
                state_.overloadTicks = 0;
                return state_.gatewayBuffer;
            }
            ++state_.overloadTicks;
            if (state_.overloadTicks <= settings_.UD_timerReload.position()) return std::nullopt;
            log_.append(style.overloadLine);
            state_.overloadTicks = 0;
            state_.gatewayArrived = false;
            return state_.gatewayBuffer;
        }
        case LinkKind::Lumo: {
            std::lock_guard buffers(state_.bufferLock);
            return state_.gatewayBuffer;
        }
        case LinkKind::Xport: {
            std::lock_guard buffers(state_.bufferLock);
            return state_.xportBuffer;
        }
        case LinkKind::Serial: {
            if (!state_.serialOpen) {
                log_.append(style.noLinkLine);
                return common::Bytes{};
            }
            return takeSerial();
        }
    }
    return common::Bytes{};
}

common::Bytes LinkManager::takeSerial() {
    // The port is read outside the buffer lock: its calls may hop to another thread.
    common::Bytes more;
    if (comm1_->isOpen()) more = comm1_->readAvailable();
    std::lock_guard buffers(state_.bufferLock);
    common::Bytes result = std::exchange(state_.serialReadAhead, {});
    result.insert(result.end(), more.begin(), more.end());
    return result;
}

common::Bytes LinkManager::peekSerial() {
    common::Bytes more;
    if (comm1_->isOpen()) more = comm1_->readAvailable();
    std::lock_guard buffers(state_.bufferLock);
    state_.serialReadAhead.insert(state_.serialReadAhead.end(), more.begin(), more.end());
    return state_.serialReadAhead;
}

void LinkManager::purgeSerial(bool inputOnly) {
    if (comm1_->isOpen()) {
        if (inputOnly)
            comm1_->purgeInput();
        else
            comm1_->purge();
    }
    std::lock_guard buffers(state_.bufferLock);
    state_.serialReadAhead.clear();
}

void LinkManager::clearGatewayBuffer() {
    std::lock_guard buffers(state_.bufferLock);
    state_.gatewayBuffer.clear();
    state_.gatewayArrived = false;
}

void LinkManager::clearXportBuffer() {
    std::lock_guard buffers(state_.bufferLock);
    state_.xportBuffer.clear();
}

void LinkManager::setSerialCombosEnabled(bool enabled) {
    settings_.Combo_com_name.setEnabled(enabled);
    settings_.Combo_com_speed.setEnabled(enabled);
    settings_.Combo_com_parity.setEnabled(enabled);
    settings_.Butt_open_port.setCaption(enabled ? "Connect to port" : "Disconnect");
}

void LinkManager::toggleSerialPort() {
    std::lock_guard lock(linkLock_);
    const std::string name = settings_.Combo_com_name.text();
    if (state_.serialOpen) {
        try {
            main_.StatusBar1.setPanelText(0, name + " is closed");
            state_.serialOpen = false;
            platform_.scheduler().sleep(40);
            comm1_->close();
            setSerialCombosEnabled(true);
        } catch (const std::exception&) {
            log_.append("Unknown Exception closing serial port, please restart...");
        }
        return;
    }

    if (!comm1_->probeExclusive(name)) {
        main_.StatusBar1.setPanelText(0, name + " is closed");
        log_.append(italian() ? "La porta selezionata (" + name + ") e utilizzata da un\"altra applicazione!"
                              : "The selected serial port (" + name + ") is in use by another program!");
        return;
    }

    const std::string speedText = settings_.Combo_com_speed.text();
    const std::string parityText = settings_.Combo_com_parity.text();
    // A speed that is no whole number stops here with the conversion error, as it always did.
    const long long speed = common::toInt(speedText);
    int baud = 2400;
    for (int s : kSpeeds)
        if (speed == s) baud = s;
    platform::Parity parity = platform::Parity::Even;
    for (const auto& p : kParities)
        if (parityText == p.text) parity = p.parity;

    try {
        comm1_->setPortName(name);
        comm1_->setBaudRate(baud);
        comm1_->setParity(parity);
        comm1_->setDataBits(8);
        comm1_->setStopBits(1);
        comm1_->open();
        const std::string status = name + " - " + speedText + ",8," + parityText;
        main_.StatusBar1.setPanelText(0, status);
        log_.append(status);
        state_.serialOpen = true;
        setSerialCombosEnabled(false);
    } catch (const std::exception&) {
        log_.append("Unknown Exception on opening serial port...");
        main_.StatusBar1.setPanelText(0, name + " is closed");
    }
}

void LinkManager::closeListenerForApply() {
    state_.gatewayConnected = false;
    if (!state_.listenerOpen) return;
    try {
        socket1_->close();
        state_.listenerOpen = false;
    } catch (const std::exception& e) {
        log_.append(std::string("Unknown socket exception - ") + e.what());
    }
}

}  // namespace links
