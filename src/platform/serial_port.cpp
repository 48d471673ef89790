/*
 * Maps a port name to a device path: absolute paths pass unchanged, COM names are matched without
 * regard to case, and anything else gives an empty string.
 */
#include "platform/serial_port.h"

#include "common/text.h"

namespace platform {

std::string serialDevicePath(const std::string& portName) {
    if (!portName.empty() && portName.front() == '/') return portName;
    if (portName.size() > 3 && common::equalsNoCase(portName.substr(0, 3), "COM")) {
        auto n = common::parseInt(portName.substr(3));
        // Numbering shifts by one, so "COM3" becomes "/dev/ttyS2".
        if (n && *n >= 1 && portName.substr(3).find_first_not_of("0123456789") == std::string::npos)
            return "/dev/ttyS" + std::to_string(*n - 1);
    }
    return {};
}

}  // namespace platform
