/*
 * Carries telegrams over a COM port and keeps the shared serialOpen flag that the other methods
 * test before using it. toggle is the one place that opens or closes the port, and open and close
 * call it only when the flag calls for a change. Received bytes go from the port into
 * serialReadAhead when a reply is peeked at, and takeArrived joins them with newer ones. A purge
 * drops both, so it belongs before a request, not between a request and its reply.
 */
#include "link/serial_transport.h"

#include <exception>
#include <utility>

#include "common/text.h"

namespace links {

void SerialTransport::status(const std::string& text) const {
    if (c_.hooks.status) c_.hooks.status(text);
}

bool SerialTransport::open(const LinkSettings& settings) {
    if (!c_.state.serialOpen) toggle(settings);
    // toggle returns nothing and reports failure only through the flag, so it is read again here.
    if (!c_.state.serialOpen) return false;
    purge();
    return true;
}

void SerialTransport::close(const LinkSettings& settings) {
    purge();
    if (c_.state.serialOpen) toggle(settings);
}

void SerialTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings&) {
    if (c_.state.serialOpen) {
        try {
            // Time and size are noted before the write, so the reply timing counts from its start
            // and they are set even when the write throws.
            c_.state.lastWriteMs = c_.platform.scheduler().elapsedMs();
            c_.state.lastWriteSize = telegram.size();
            port_.write(telegram);
        } catch (const std::exception& e) {
            c_.log.append(style.serialFailureWithText ? style.serialFailure + e.what() : style.serialFailure);
        }
    }
    // This depends on logSent alone, so the line also appears for a closed port or a failed write.
    if (!style.logSent) return;
    SecretSpan secret = style.secret;
    // A span given by the style wins; the hook is asked only when that span is empty.
    if (secret.length == 0 && c_.hooks.secretOf) secret = c_.hooks.secretOf(telegram);
    c_.log.append(sentLine(telegram, secret));
}

std::optional<common::Bytes> SerialTransport::take(const ReceiveStyle& style, const LinkSettings&) {
    if (c_.state.serialOpen) return takeArrived();
    c_.log.append(style.noLinkLine);
    return common::Bytes{};
}

common::Bytes SerialTransport::takeArrived() {
    // The port is read outside the buffer lock: its calls may hop to another thread.
    common::Bytes more;
    if (port_.isOpen()) more = port_.readAvailable();
    std::lock_guard lock(c_.state.bufferLock);
    // Bytes read ahead arrived first, so they lead: 3 peeked and 5 new ones give 8 in arrival
    // order, and the read-ahead is left empty.
    common::Bytes result = std::exchange(c_.state.serialReadAhead, {});
    result.insert(result.end(), more.begin(), more.end());
    return result;
}

common::Bytes SerialTransport::peekArrived() const {
    common::Bytes more;
    if (port_.isOpen()) more = port_.readAvailable();
    std::lock_guard lock(c_.state.bufferLock);
    // Bytes read from the port must be kept here or the next take would miss them. Peeks that find
    // 4 and then 2 bytes return 4 and then 6.
    c_.state.serialReadAhead.insert(c_.state.serialReadAhead.end(), more.begin(), more.end());
    return c_.state.serialReadAhead;
}

void SerialTransport::purge() {
    purge(false);
}

void SerialTransport::purge(bool inputOnly) {
    if (port_.isOpen()) {
        if (inputOnly)
            port_.purgeInput();
        else
            port_.purge();
    }
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.serialReadAhead.clear();
}

std::string SerialTransport::statusText(const LinkSettings& s) const {
    if (!c_.state.serialOpen) return s.portName + " is closed";
    return s.portName + " - " + s.speedText + ",8," + s.parityText;
}

void SerialTransport::toggle(const LinkSettings& settings) {
    const std::string& name = settings.portName;
    if (c_.state.serialOpen) {
        try {
            // Cleared before the status call because statusText reads the flag, and so that no
            // send or take uses the port during the pause.
            c_.state.serialOpen = false;
            status(statusText(settings));
            c_.platform.scheduler().sleep(40);
            port_.close();
            if (c_.hooks.serialPortOpen) c_.hooks.serialPortOpen(false);
        } catch (const std::exception&) {
            c_.log.append("Unknown Exception closing serial port, please restart...");
        }
        return;
    }

    if (!port_.probeExclusive(name)) {
        status(statusText(settings));
        c_.log.append(settings.italian
                          ? "La porta selezionata (" + name + ") e utilizzata da un\"altra applicazione!"
                          : "The selected serial port (" + name + ") is in use by another program!");
        return;
    }

    // A speed that is no whole number stops here with the conversion error, as it always did.
    const long long speed = common::toInt(settings.speedText);
    // A whole number that kBaudRates does not list leaves 2400, and an unlisted parity text leaves
    // Even.
    int baud = 2400;
    for (int s : platform::kBaudRates)
        if (speed == s) baud = s;
    platform::Parity parity = platform::Parity::Even;
    for (const auto& p : platform::kParityNames)
        if (settings.parityText == p.text) parity = p.parity;

    try {
        port_.setPortName(name);
        port_.setBaudRate(baud);
        port_.setParity(parity);
        port_.setDataBits(8);
        port_.setStopBits(1);
        port_.open();
        // Set only once open has returned, so an exception in any step above leaves the link
        // closed and the status text in the handler says so.
        c_.state.serialOpen = true;
        const std::string text = statusText(settings);
        status(text);
        c_.log.append(text);
        if (c_.hooks.serialPortOpen) c_.hooks.serialPortOpen(true);
    } catch (const std::exception&) {
        c_.log.append("Unknown Exception on opening serial port...");
        status(statusText(settings));
    }
}

}  // namespace links
