#pragma once
// Serial ports of the virtual world. A port name leads to a device: a simulated bus or a raw byte
// device attached by the test, a device held by another program, or nothing (a missing device).
// "COM1" and "/dev/ttyS0" name the same device.
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/serial_port.h"
#include "sim/devices/sim_bus.h"
#include "sim/world/serial_device.h"
#include "sim/world/virtual_scheduler.h"

namespace sim {

class SerialDevices {
public:
    explicit SerialDevices(SimBus::TimeSource nowUs) : nowUs_(std::move(nowUs)) {}

    // The bus on that device, made on first use. Raises std::logic_error when a raw byte device
    // sits there.
    SimBus& attach(const std::string& portName);
    SimBus* find(const std::string& portName) const;
    // A raw byte device in place of a bus. Raises std::logic_error when the port already has a
    // bus or a device.
    SerialDevice& attachDevice(const std::string& portName, std::unique_ptr<SerialDevice> device);

    // What an open port talks to: exactly one of the two is set.
    struct Line {
        SimBus* bus = nullptr;
        SerialDevice* device = nullptr;
        explicit operator bool() const { return bus || device; }
    };
    void hold(const std::string& portName);
    void release(const std::string& portName);

    // Exclusive use of a device by one open port. Raise std::runtime_error with the device's text.
    Line acquire(const std::string& portName);
    void unacquire(const std::string& portName);
    bool available(const std::string& portName) const;

    static std::string key(const std::string& portName);

private:
    SimBus::TimeSource nowUs_;
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<SimBus>> buses_;
    std::map<std::string, std::unique_ptr<SerialDevice>> devices_;
    std::set<std::string> held_;
    std::set<std::string> open_;
};

// Like the Qt port, a port given a scheduler runs its device calls on the user-interface thread:
// a worker's call is posted there and waits until it has run.
class VirtualSerialPort : public platform::SerialPort {
public:
    explicit VirtualSerialPort(SerialDevices& devices, VirtualScheduler* uiThread = nullptr,
                               SimBus::TimeSource nowUs = {})
        : devices_(devices), ui_(uiThread), nowUs_(std::move(nowUs)) {}
    ~VirtualSerialPort() override;

    bool probeExclusive(const std::string& portName) override;
    void setPortName(const std::string& portName) override;
    void setBaudRate(int baud) override;
    void setParity(platform::Parity parity) override;
    void setDataBits(int bits) override;
    void setStopBits(int bits) override;
    void open() override;
    void close() override;
    bool isOpen() const override;
    void purge() override;
    void purgeInput() override;
    common::Bytes readAvailable() override;
    void write(const common::Bytes& data) override;

    std::string portName() const;
    int baudRate() const;
    platform::Parity parity() const;
    int bitsPerByte() const;

private:
    template <class F>
    auto onUiThread(F&& fn) const -> decltype(fn());

    std::int64_t nowUs() const { return nowUs_ ? nowUs_() : 0; }

    SerialDevices& devices_;
    VirtualScheduler* ui_;
    SimBus::TimeSource nowUs_;  // the raw byte devices' time line
    mutable std::mutex mutex_;  // the setters are called from any thread
    std::string name_;
    std::string openName_;
    int baud_ = 9600;
    platform::Parity parity_ = platform::Parity::None;
    int dataBits_ = 8;
    int stopBits_ = 1;
    SerialDevices::Line line_;  // while open
    int openBaud_ = 9600;
    int openBits_ = 10;
};

template <class F>
auto VirtualSerialPort::onUiThread(F&& fn) const -> decltype(fn()) {
    using Result = decltype(fn());
    if (!ui_ || ui_->isUiThread()) return fn();
    std::promise<Result> done;
    ui_->post([&] {
        try {
            if constexpr (std::is_void_v<Result>) {
                fn();
                done.set_value();
            } else {
                done.set_value(fn());
            }
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    return done.get_future().get();
}

}  // namespace sim
