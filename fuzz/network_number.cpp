// Any text as a gateway network number: accepted exactly when it is four numbers 0..255, and
// a refused text leaves the number as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const links::NetworkNumber before{1, 2, 3, 4};
    links::NetworkNumber network = before;
    if (!links::parseNetworkNumber(text, network)) {
        if (network != before) __builtin_trap();
        return 0;
    }
    const std::string back = std::to_string(network[0]) + "." + std::to_string(network[1]) + "." +
                             std::to_string(network[2]) + "." + std::to_string(network[3]);
    links::NetworkNumber again{};
    if (!links::parseNetworkNumber(back, again) || again != network) __builtin_trap();
    return 0;
}
