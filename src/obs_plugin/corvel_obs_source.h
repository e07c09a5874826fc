// One instance of the "Corvel DAW Audio" source.
#pragma once

#include "obs_api.h"

#include <atomic>
#include <thread>

namespace corvel::obs {

struct CorvelObsSource {
    obs_source_t* source = nullptr;
    // Cleared by destroy (release); the consumer thread reads it between passes (acquire).
    std::atomic<bool> running{true};
    std::thread thread;
};

}  // namespace corvel::obs
