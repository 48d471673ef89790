/*
 * Connects a program's port calls to simulated devices looked up by port name. SerialDevices owns
 * the buses and raw devices and tracks which names are held or open; VirtualSerialPort gets a line
 * from acquire() and passes writes, reads and purges to whichever of the two it holds. A device
 * must be attached before open(), and the line stays taken until close() or the port's destructor
 * gives it back. Calls that reach the devices go through onUiThread.
 */
#include "sim/world/virtual_serial_port.h"

#include <stdexcept>

namespace sim {

std::string SerialDevices::key(const std::string& portName) {
    auto path = platform::serialDevicePath(portName);
    // Names with the same device path share one entry; a name without a path stands for itself.
    return path.empty() ? portName : path;
}

SimBus& SerialDevices::attach(const std::string& portName) {
    std::lock_guard lock(mutex_);
    if (devices_.count(key(portName))) throw std::logic_error("a raw byte device sits on " + portName);
    auto& bus = buses_[key(portName)];
    // Attaching again returns the bus already there, whereas attachDevice() refuses a second
    // device.
    if (!bus) bus = std::make_unique<SimBus>(nowUs_);
    return *bus;
}

SimBus* SerialDevices::find(const std::string& portName) const {
    std::lock_guard lock(mutex_);
    auto it = buses_.find(key(portName));
    return it == buses_.end() ? nullptr : it->second.get();
}

SerialDevice& SerialDevices::attachDevice(const std::string& portName, std::unique_ptr<SerialDevice> device) {
    std::lock_guard lock(mutex_);
    const auto k = key(portName);
    // Checked before devices_[k] makes a slot, since an empty slot would count as an attached
    // device.
    if (!device) throw std::logic_error("no device to attach to " + portName);
    if (buses_.count(k) || devices_.count(k)) throw std::logic_error(portName + " has a device already");
    auto& slot = devices_[k];
    slot = std::move(device);
    return *slot;
}

void SerialDevices::hold(const std::string& portName) {
    std::lock_guard lock(mutex_);
    // Blocks later opens; a line already open is not cut. Holds are not counted, so one release()
    // ends several.
    held_.insert(key(portName));
}

void SerialDevices::release(const std::string& portName) {
    std::lock_guard lock(mutex_);
    held_.erase(key(portName));
}

bool SerialDevices::available(const std::string& portName) const {
    std::lock_guard lock(mutex_);
    // The same tests as acquire(), but nothing is reserved, so a later open can still fail.
    const auto k = key(portName);
    return !portName.empty() && (buses_.count(k) || devices_.count(k)) && !held_.count(k) && !open_.count(k);
}

SerialDevices::Line SerialDevices::acquire(const std::string& portName) {
    std::lock_guard lock(mutex_);
    const auto k = key(portName);
    // Busy is tested first, so a held name without a device reports the permission error.
    if (held_.count(k) || open_.count(k))
        throw std::runtime_error("Permission error while locking the device");
    Line line;
    if (auto it = buses_.find(k); it != buses_.end()) line.bus = it->second.get();
    if (auto it = devices_.find(k); it != devices_.end()) line.device = it->second.get();
    if (portName.empty() || !line) throw std::runtime_error("No such file or directory");
    // Marked as open last, so a throw above leaves open_ unchanged.
    open_.insert(k);
    return line;
}

void SerialDevices::unacquire(const std::string& portName) {
    std::lock_guard lock(mutex_);
    open_.erase(key(portName));
}

VirtualSerialPort::~VirtualSerialPort() {
    // The owner destroys the port on its own thread; no hop, the scheduler may be shutting down.
    std::lock_guard lock(mutex_);
    if (line_) devices_.unacquire(openName_);
}

bool VirtualSerialPort::probeExclusive(const std::string& portName) {
    return onUiThread([&] {
        return devices_.available(portName);
    });
}

void VirtualSerialPort::setPortName(const std::string& portName) {
    std::lock_guard lock(mutex_);
    name_ = portName;
}

void VirtualSerialPort::setBaudRate(int baud) {
    std::lock_guard lock(mutex_);
    baud_ = baud;
    // A baud rate of zero or less is stored, but an open line keeps its last good rate; the next
    // open() then refuses it.
    if (line_ && baud > 0) openBaud_ = baud;
}

void VirtualSerialPort::setParity(platform::Parity parity) {
    std::lock_guard lock(mutex_);
    parity_ = parity;
    if (line_) openBits_ = bitsPerByte();
}

void VirtualSerialPort::setDataBits(int bits) {
    std::lock_guard lock(mutex_);
    dataBits_ = bits;
    if (line_) openBits_ = bitsPerByte();
}

void VirtualSerialPort::setStopBits(int bits) {
    std::lock_guard lock(mutex_);
    stopBits_ = bits;
    if (line_) openBits_ = bitsPerByte();
}

int VirtualSerialPort::bitsPerByte() const {
    // Start bit, data, optional parity and stop bits: 8 data bits with parity and 1 stop bit make
    // 11, without parity 10.
    return 1 + dataBits_ + (parity_ == platform::Parity::None ? 0 : 1) + stopBits_;
}

std::string VirtualSerialPort::portName() const {
    std::lock_guard lock(mutex_);
    return name_;
}

int VirtualSerialPort::baudRate() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

platform::Parity VirtualSerialPort::parity() const {
    std::lock_guard lock(mutex_);
    return parity_;
}

void VirtualSerialPort::open() {
    return onUiThread([&] {
        // Locked inside the hop: a caller holding mutex_ while it waits for the UI thread could
        // block a call there that needs it.
        std::lock_guard lock(mutex_);
        if (line_) throw std::runtime_error("Device is already open");
        if (baud_ <= 0) throw std::runtime_error("Unsupported baud rate");
        line_ = devices_.acquire(name_);
        // Kept apart from name_, which may change while open; the release must use the name that
        // was acquired.
        openName_ = name_;
        openBaud_ = baud_;
        openBits_ = bitsPerByte();
        // What arrived while nobody listened is lost.
        if (line_.bus) line_.bus->dropArrived();
        if (line_.device) line_.device->dropArrived(nowUs());
    });
}

void VirtualSerialPort::close() {
    return onUiThread([&] {
        std::lock_guard lock(mutex_);
        if (!line_) return;
        // Bytes already written still go out: the driver drains its buffer on close.
        line_ = {};
        devices_.unacquire(openName_);
    });
}

bool VirtualSerialPort::isOpen() const {
    return onUiThread([&] {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(line_);
    });
}

void VirtualSerialPort::purge() {
    return onUiThread([&] {
        std::lock_guard lock(mutex_);
        if (line_.bus) {
            // Unlike purgeInput(), this also aborts what the bus is transmitting.
            line_.bus->abortTransmit();
            line_.bus->dropArrived();
        }
        if (line_.device) line_.device->dropArrived(nowUs());
    });
}

void VirtualSerialPort::purgeInput() {
    return onUiThread([&] {
        std::lock_guard lock(mutex_);
        if (line_.bus) line_.bus->dropArrived();
        if (line_.device) line_.device->dropArrived(nowUs());
    });
}

common::Bytes VirtualSerialPort::readAvailable() {
    return onUiThread([&]() -> common::Bytes {
        std::lock_guard lock(mutex_);
        if (line_.bus) return line_.bus->takeArrived();
        if (line_.device) return line_.device->takeArrived(nowUs());
        // A closed port reads as empty, while write() raises.
        return {};
    });
}

void VirtualSerialPort::write(const common::Bytes& data) {
    return onUiThread([&] {
        std::lock_guard lock(mutex_);
        if (!line_) throw std::runtime_error("Device not open");
        if (line_.bus) line_.bus->transmit(data, openBaud_, openBits_);
        if (line_.device) line_.device->onBytes(data, nowUs());
    });
}

}  // namespace sim
