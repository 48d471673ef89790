#pragma once
// The serial port: the wired bus straight on a COM port of this computer.
#include <optional>
#include <string>

#include "common/bytes.h"
#include "link/link_settings.h"
#include "link/transport.h"
#include "platform/platform.h"

namespace links {

class SerialTransport : public Transport {
public:
    SerialTransport(TransportContext context, platform::SerialPort& port) : c_(context), port_(port) {}
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    // The bytes received so far for the awaited reply; they are kept (read ahead) for the next take.
    common::Bytes peekArrived() const override;
    // The bytes received for the awaited reply, those read ahead first.
    common::Bytes takeArrived() override;
    // The port's bytes belong to the awaited reply until a purge: nothing to empty here.
    void clearArrived() override {}
    std::string statusText(const LinkSettings& settings) const override;

    // The Connect/Disconnect button of the serial settings.
    void toggle(const LinkSettings& settings);
    // Both directions, or only what was received; the bytes read ahead go too.
    void purge(bool inputOnly);

private:
    void status(const std::string& text) const;
    TransportContext c_;
    platform::SerialPort& port_;
};

}  // namespace links
