// IBStream doubles for the state-record tests: a stream that hands out fewer bytes than
// asked (or fails), and one that accepts fewer bytes than given (or fails).
#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

namespace corvel::test {

class FakeStream : public Steinberg::IBStream {
public:
    std::vector<char> bytes;
    Steinberg::int32 readLimit = 1 << 30;   // at most this many bytes per read
    Steinberg::int32 writeLimit = 1 << 30;  // at most this many bytes per write
    bool fail = false;
    int reads = 0;
    int writes = 0;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override {
        ++reads;
        if (fail) {
            return Steinberg::kResultFalse;
        }
        const auto n = std::min({numBytes, readLimit, static_cast<Steinberg::int32>(bytes.size() - position_)});
        std::memcpy(buffer, bytes.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        if (numBytesRead != nullptr) {
            *numBytesRead = n;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override {
        ++writes;
        if (fail) {
            return Steinberg::kResultFalse;
        }
        const auto n = std::min(numBytes, writeLimit);
        bytes.insert(bytes.end(), static_cast<char*>(buffer), static_cast<char*>(buffer) + n);
        if (numBytesWritten != nullptr) {
            *numBytesWritten = n;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        if (pos != nullptr) {
            *pos = static_cast<Steinberg::int64>(position_);
        }
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    size_t position_ = 0;
};

// A 36-byte record: magic, version and seven fields, as little-endian words.
inline std::vector<char> stateRecordBytes(std::uint32_t magic, std::uint32_t version,
                                          const std::vector<std::uint32_t>& fields) {
    std::vector<std::uint32_t> words{magic, version};
    words.insert(words.end(), fields.begin(), fields.end());
    std::vector<char> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace corvel::test
