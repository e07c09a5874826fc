// The thread that feeds one source instance from the shared audio ring.
#pragma once

#include "corvel_obs_source.h"

namespace corvel::obs {

// Takes the session's consumer gate, attaches to the audio section and hands its audio
// to OBS until the instance's running flag is cleared.
void consumerThread(CorvelObsSource& self) noexcept;

}  // namespace corvel::obs
