/*
 * Ties the simulated serial ports, TCP sockets and clock to one scheduler, so that they share one
 * virtual time, and gives the program a temporary folder that lasts as long as the world. The
 * factories hand out ports and sockets that refer back to the world's members, so these must be
 * destroyed before it.
 */
#include "sim/world/world.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace sim {

namespace {

std::string makeTempFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        // std::hex stays in force for the counter as well. The counter keeps names apart within
        // the process, the random number between processes.
        name << "tovikset-world-" << std::hex << random() << '-' << counter++;
        const auto dir = base / name.str();
        std::error_code ec;
        // The result is false both for a name already taken and for an error, so either leads to
        // another try, up to 100. The closing slash lets path() simply append.
        if (std::filesystem::create_directory(dir, ec)) return dir.string() + "/";
    }
    throw std::runtime_error("cannot make a temporary program folder in " + base.string());
}

}  // namespace

// The scheduler counts milliseconds and the devices microseconds: 15 becomes 15000.
World::World()
    : clock_(&scheduler_), serial_([this] { return scheduler_.now() * 1000; }), folder_(makeTempFolder()) {}

World::~World() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
}

std::unique_ptr<platform::SerialPort> World::createSerialPort() {
    return std::make_unique<VirtualSerialPort>(serial_, &scheduler_, [this] { return scheduler_.now() * 1000; });
}

std::unique_ptr<platform::TcpServer> World::createTcpServer() {
    return std::make_unique<VirtualTcpServer>(tcp_, scheduler_);
}

std::unique_ptr<platform::TcpClient> World::createTcpClient() {
    return std::make_unique<VirtualTcpClient>(tcp_, scheduler_);
}

SimBus& World::attachBus(const std::string& portName) {
    return serial_.attach(portName);
}

SerialDevice& World::attachDevice(const std::string& portName, std::unique_ptr<SerialDevice> device) {
    return serial_.attachDevice(portName, std::move(device));
}

void World::holdPort(const std::string& portName) {
    serial_.hold(portName);
}

void World::releasePort(const std::string& portName) {
    serial_.release(portName);
}

// A leading slash marks an absolute path, which is returned unchanged; an empty string gives the
// folder itself.
std::string World::path(const std::string& relative) const {
    if (!relative.empty() && relative.front() == '/') return relative;
    return folder_ + relative;
}

void World::writeFile(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = path(relative);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // One test covers a failed open too, since a stream that did not open stays failed.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string World::readFile(const std::string& relative) const {
    const auto p = path(relative);
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A path that cannot be examined counts as absent.
bool World::fileExists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(path(relative), ec);
}

}  // namespace sim
