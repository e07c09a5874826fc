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

std::uint32_t peakPermille(std::uint32_t peak) {
    return static_cast<std::uint32_t>(std::trunc(std::min(static_cast<double>(peak) * kPermillePerStep, 1000.0)));
}

}  // namespace

template <typename Sample, typename Convert>
void Processor::writeBlock(const Sample* left, const Sample* right, std::int32_t numSamples, bool leftAbsent,
                           bool rightAbsent, Convert convert) {
    if (!active || !processing || !producer.running || !sourceRateCarriable || numSamples <= 0) {
        return;
    }
    leftAbsent = leftAbsent || left == nullptr;
    rightAbsent = rightAbsent || right == nullptr;
    Pcm32Peaks peaks;
    const auto interleave = avx2Available ? interleavePcm32Avx2 : interleavePcm32;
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
        interleave(leftScratch, rightScratch, interleavedScratch, count, peaks);
        // Queued, discarded while no consumer listens, or dropped and counted: the producer decides.
        producer.pushFrames(interleavedScratch, static_cast<std::uint32_t>(n));
        done += n;
    }
    producer.inputPeakLPermille = peakPermille(peaks.left);
    producer.inputPeakRPermille = peakPermille(peaks.right);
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
