#pragma once
// A raw byte device on a virtual serial port, for devices that are no M-Bus slave (a receiver
// driven by text commands). The port calls it on the user-interface thread, with the world's
// virtual time in microseconds; the device decides when its bytes reach the port.
#include <cstdint>

#include "common/bytes.h"

namespace sim {

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // The bytes of one program write, at `nowUs`.
    virtual void onBytes(const common::Bytes& bytes, std::int64_t nowUs) = 0;
    // The device's bytes that have reached the port by `nowUs`, taken out (the port's read).
    virtual common::Bytes takeArrived(std::int64_t nowUs) = 0;
    // Forgets the bytes that have reached the port by `nowUs` (a purge, or the port's opening).
    virtual void dropArrived(std::int64_t nowUs) = 0;
};

}  // namespace sim
