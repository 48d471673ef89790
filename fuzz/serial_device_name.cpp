// Any text as a serial port name: a device path only for "/..." (as is) and COM1 and above.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string path = platform::serialDevicePath(name);
    if (path.empty()) return 0;
    if (!name.empty() && name[0] == '/') {
        if (path != name) __builtin_trap();
    } else if (path.rfind("/dev/ttyS", 0) != 0 || path.size() == 9 ||
               path.find_first_not_of("0123456789", 9) != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
