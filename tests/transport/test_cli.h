// Command-line parsing shared by the test programs that stream through the transport.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace corvel::testcli {

// A whole decimal number that fits 32 bits; nothing else on the text.
inline bool parseNumber(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFul) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace corvel::testcli
