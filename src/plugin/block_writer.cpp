// The processor's block writer: PCM32 conversion, interleaving, peaks and the hand-over to
// the producer in pieces of at most 512 frames. Runs on the audio thread only.
#include "processor.h"

#include "sample_conversion.h"

#include <algorithm>
#include <cmath>

namespace CorvelRimo {
namespace {

// The double nearest 1000 / 2147483647: full scale reads exactly 1000.
constexpr double kPermillePerStep = 4.656612875245797e-07;

std::uint32_t peakPermille(std::uint64_t peak) {
    return static_cast<std::uint32_t>(std::trunc(std::min(static_cast<double>(peak) * kPermillePerStep, 1000.0)));
}

std::uint64_t magnitude(std::int32_t value) {
    const auto wide = static_cast<std::int64_t>(value);
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

}  // namespace

template <typename Sample, typename Convert>
void Processor::writeBlock(const Sample* left, const Sample* right, std::int32_t numSamples, bool leftAbsent,
                           bool rightAbsent, Convert convert) {
    if (!active || !processing || !producer.running || numSamples <= 0) {
        return;
    }
    leftAbsent = leftAbsent || left == nullptr;
    rightAbsent = rightAbsent || right == nullptr;
    std::uint64_t peakL = 0;
    std::uint64_t peakR = 0;
    for (std::int32_t done = 0; done < numSamples;) {
        const std::int32_t n = std::min(numSamples - done, kTapChunkFrames);
        const auto count = static_cast<std::uint64_t>(n);
        if (leftAbsent) {
            std::fill_n(leftScratch, n, 0);
        } else {
            convert(left + done, leftScratch, count);
        }
        if (rightAbsent) {
            std::fill_n(rightScratch, n, 0);
        } else {
            convert(right + done, rightScratch, count);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            interleavedScratch[2 * i] = leftScratch[i];
            interleavedScratch[2 * i + 1] = rightScratch[i];
            peakL = std::max(peakL, magnitude(leftScratch[i]));
            peakR = std::max(peakR, magnitude(rightScratch[i]));
        }
        // Queued, discarded while no consumer listens, or dropped and counted: the producer decides.
        producer.pushFrames(interleavedScratch, static_cast<std::uint32_t>(n));
        done += n;
    }
    producer.inputPeakLPermille = peakPermille(peakL);
    producer.inputPeakRPermille = peakPermille(peakR);
    producer.blockCounter.fetch_add(1);
}

void Processor::writeBlock32(const float* left, const float* right, std::int32_t numSamples, bool leftAbsent,
                             bool rightAbsent) {
    if (avx2Available) {
        writeBlock(left, right, numSamples, leftAbsent, rightAbsent, convertFloatToPcm32Avx2);
    } else {
        writeBlock(left, right, numSamples, leftAbsent, rightAbsent, convertFloatToPcm32);
    }
}

void Processor::writeBlock64(const double* left, const double* right, std::int32_t numSamples, bool leftAbsent,
                             bool rightAbsent) {
    writeBlock(left, right, numSamples, leftAbsent, rightAbsent, convertDoubleToPcm32);
}

}  // namespace CorvelRimo
