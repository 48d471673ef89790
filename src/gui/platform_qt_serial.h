#pragma once
// The serial port on QSerialPort: flow control off, DTR and RTS low, writes pushed out at once.
#include <QSerialPort>
#include <memory>

#include "platform/serial_port.h"

namespace gui {

class QtSerialPort : public platform::SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;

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

private:
    // Runs fn on the thread that owns the port (the secondary search calls from its worker).
    void onOwnerThread(const std::function<void()>& fn) const;

    std::unique_ptr<QSerialPort> port_;
    std::string portName_;
    int baud_ = 300;
    platform::Parity parity_ = platform::Parity::Even;
    int dataBits_ = 8;
    int stopBits_ = 1;
};

}  // namespace gui
