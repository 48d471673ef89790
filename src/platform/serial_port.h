#pragma once
// The serial port as the serial link uses it: flow control always off, direct writes.
#include <array>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace platform {

enum class Parity { None, Even, Odd, Mark, Space };

// The speeds and parities the settings offer and the serial link understands.
inline constexpr std::array kBaudRates{300, 2400, 4800, 9600, 19200};
struct ParityName {
    std::string_view text;
    Parity parity;
};
inline constexpr std::array kParityNames{ParityName{"None", Parity::None}, ParityName{"Even", Parity::Even},
                                         ParityName{"Odd", Parity::Odd}, ParityName{"Mark", Parity::Mark},
                                         ParityName{"Space", Parity::Space}};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the named port exclusively and releases it at once; false when that fails
    // (another program holds it, or there is no such port).
    virtual bool probeExclusive(const std::string& portName) = 0;

    virtual void setPortName(const std::string& portName) = 0;
    virtual void setBaudRate(int baud) = 0;
    virtual void setParity(Parity parity) = 0;
    virtual void setDataBits(int bits) = 0;
    virtual void setStopBits(int bits) = 0;

    // Failures raise std::runtime_error with the platform's text.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void purge() = 0;       // abort and clear both directions
    virtual void purgeInput() = 0;  // clear what was received
    virtual common::Bytes readAvailable() = 0;
    virtual void write(const common::Bytes& data) = 0;
};

// "COMn" is the n-th serial device, "/..." a device path as is; anything else has no device.
std::string serialDevicePath(const std::string& portName);

}  // namespace platform
