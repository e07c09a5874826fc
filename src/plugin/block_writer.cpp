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

// An absent channel is read from here: it converts to zeros.
alignas(32) constexpr float kSilentFloats[kTapChunkFrames] = {};
alignas(32) constexpr double kSilentDoubles[kTapChunkFrames] = {};

const float* silence(const float*) { return kSilentFloats; }
const double* silence(const double*) { return kSilentDoubles; }

std::uint32_t peakPermille(std::uint32_t peak) {
    return static_cast<std::uint32_t>(std::trunc(std::min(static_cast<double>(peak) * kPermillePerStep, 1000.0)));
}

}  // namespace

template <typename Sample, typename WritePiece>
void Processor::writeBlock(const Sample* left, const Sample* right, std::int32_t numSamples, bool leftAbsent,
                           bool rightAbsent, WritePiece writePiece) {
    // Without a rate to announce nothing is handed over: a producer still running from an
    // earlier rate would label this audio with that rate.
    if (!active || !processing || !producer.running || sourceRate == kNoSourceRate || numSamples <= 0) {
        return;
    }
    leftAbsent = leftAbsent || left == nullptr;
    rightAbsent = rightAbsent || right == nullptr;
    Pcm32Peaks peaks;
    for (std::int32_t done = 0; done < numSamples;) {
        const std::int32_t n = std::min(numSamples - done, kTapChunkFrames);
        const auto frames = static_cast<std::uint32_t>(n);
        // Straight into the producer's ring when it has room in one stretch; otherwise the
        // producer decides on the scratch copy: queued, discarded while no consumer listens,
        // or dropped and counted.
        std::int32_t* const ringSpace = producer.ringSpaceFor(frames);
        writePiece(leftAbsent ? silence(left) : left + done, rightAbsent ? silence(right) : right + done,
                   static_cast<std::uint64_t>(n), peaks, ringSpace != nullptr ? ringSpace : interleavedScratch);
        if (ringSpace != nullptr) {
            producer.commitFrames(frames);
        } else {
            producer.pushFrames(interleavedScratch, frames);
        }
        done += n;
    }
    producer.inputPeakLPermille = peakPermille(peaks.left);
    producer.inputPeakRPermille = peakPermille(peaks.right);
    producer.blockCounter.fetch_add(1);
}

template <typename Sample, typename Convert, typename Interleave>
void Processor::convertThenInterleave(const Sample* left, const Sample* right, std::uint64_t n, Pcm32Peaks& peaks,
                                      std::int32_t* interleaved, Convert convert, Interleave interleave) {
    convert(left, leftScratch, n);
    convert(right, rightScratch, n);
    interleave(leftScratch, rightScratch, interleaved, n, peaks);
}

void Processor::writeBlock32(const float* left, const float* right, std::int32_t numSamples, bool leftAbsent,
                             bool rightAbsent) {
    if (avx2Available) {
        // One pass over each piece: converted, interleaved and measured together.
        writeBlock(left, right, numSamples, leftAbsent, rightAbsent,
                   [](const float* l, const float* r, std::uint64_t n, Pcm32Peaks& peaks, std::int32_t* interleaved) {
                       convertInterleaveFloatToPcm32Avx2(l, r, interleaved, n, peaks);
                   });
    } else {
        writeBlock(left, right, numSamples, leftAbsent, rightAbsent,
                   [this](const float* l, const float* r, std::uint64_t n, Pcm32Peaks& peaks, std::int32_t* interleaved) {
                       convertThenInterleave(l, r, n, peaks, interleaved, convertFloatToPcm32, interleavePcm32);
                   });
    }
}

void Processor::writeBlock64(const double* left, const double* right, std::int32_t numSamples, bool leftAbsent,
                             bool rightAbsent) {
    const auto interleave = avx2Available ? interleavePcm32Avx2 : interleavePcm32;
    writeBlock(left, right, numSamples, leftAbsent, rightAbsent,
               [this, interleave](const double* l, const double* r, std::uint64_t n, Pcm32Peaks& peaks,
                                  std::int32_t* interleaved) {
                   convertThenInterleave(l, r, n, peaks, interleaved, convertDoubleToPcm32, interleave);
               });
}

}  // namespace CorvelRimo
