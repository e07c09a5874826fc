// What the tests and the benchmark read and steer inside a Processor, kept out of the
// plug-in's own interface.
#pragma once

#include "processor.h"

namespace CorvelRimo {

struct ProcessorTestAccess {
    static SharedAudioProducer& producer(Processor& processor) { return processor.producer; }
    static const TransportSettings& settings(const Processor& processor) { return processor.settings; }
    static bool usesAvx2(const Processor& processor) { return processor.avx2Available; }
    // The scalar conversion from now on, also after an activation that found AVX2.
    static void forbidAvx2(Processor& processor) { processor.avx2Available = false; }
};

}  // namespace CorvelRimo
