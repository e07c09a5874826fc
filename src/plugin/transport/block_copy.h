// Copies on the audio thread without the C runtime's memcpy: under wine, msvcrt's copies
// a word at a time and costs about three times a plain copy of a 512-frame channel.
#pragma once

#include <intrin.h>

#include <cstddef>

namespace corvel {

inline void copyBytes(void* destination, const void* source, std::size_t bytes) noexcept {
    __movsb(static_cast<unsigned char*>(destination), static_cast<const unsigned char*>(source), bytes);
}

}  // namespace corvel
