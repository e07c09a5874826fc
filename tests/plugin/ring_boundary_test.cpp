// The audio thread's hand-over at the local ring's end, through the real process(): each
// host block is followed by a real sender pass over a private section, and what the pass
// publishes is taken out as a consumer would. Host blocks of 441, 480 or 700 frames make
// pieces cross the end of the 16384-frame ring, which such a piece must not write past.
#include "processor_fixture.h"
#include "sample_conversion.h"
#include "vst3_host.h"

#include "cpu_features.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace CorvelRimo;
using namespace Steinberg;
using namespace Steinberg::Vst;
using corvel::vst3host::AudioBlock;
namespace ca = corvel::audio;

namespace {

constexpr std::int64_t kQpcFrequency = 10'000'000;
constexpr std::int64_t kNowQpc = 50'000'000'000;
constexpr std::uint32_t kRingSamples = kLocalRingFrames * ca::kChannels;

enum class SampleType { kFloat, kDouble };

// How the consumer behaves: takes what every pass publishes, stalls until all blocks are
// processed (the local ring fills), or is not there at all.
enum class Consumer { kTaking, kStalled, kAbsent };

struct Row {
    const char* name;
    SampleType type;
    bool avx2;
    std::int32_t blockFrames;
    std::int32_t blocks;
    std::uint64_t firstFrame;  // the local counters when the first block arrives
    Consumer consumer;
};

const Row kRows[] = {
    {"Float441Avx2", SampleType::kFloat, true, 441, 40, 0, Consumer::kTaking},
    {"Float441Scalar", SampleType::kFloat, false, 441, 40, 0, Consumer::kTaking},
    {"Double480Avx2Interleave", SampleType::kDouble, true, 480, 36, 0, Consumer::kTaking},
    {"Double480Scalar", SampleType::kDouble, false, 480, 36, 0, Consumer::kTaking},
    {"Float700InPiecesOf512And188Avx2", SampleType::kFloat, true, 700, 25, 0, Consumer::kTaking},
    {"Double700InPiecesOf512And188Scalar", SampleType::kDouble, false, 700, 25, 0, Consumer::kTaking},
    {"Float512From100BeforeTheEndAvx2", SampleType::kFloat, true, 512, 3, kLocalRingFrames - 100, Consumer::kTaking},
    {"Float512From100BeforeTheEndScalar", SampleType::kFloat, false, 512, 3, kLocalRingFrames - 100,
     Consumer::kTaking},
    {"Double512From100BeforeTheEndScalar", SampleType::kDouble, false, 512, 3, kLocalRingFrames - 100,
     Consumer::kTaking},
    // 37 blocks of 441 fill the ring to 16317 frames; the 38th has no room. Started at 0 it
    // would also cross the end; started half way round it would fit inside the ring.
    {"FullRingRefusesAPieceThatWouldCross", SampleType::kFloat, true, 441, 38, 0, Consumer::kStalled},
    {"FullRingRefusesAPieceThatWouldFit", SampleType::kFloat, false, 441, 38, kLocalRingFrames / 2,
     Consumer::kStalled},
    {"NoConsumer", SampleType::kFloat, true, 441, 40, 0, Consumer::kAbsent},
};

// Names the row in the test's name and in failures.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The test signal at an absolute frame: distinct from frame to frame, over full scale in places.
double signalLeft(std::uint64_t frame) { return 1.05 * std::sin(0.0123 * static_cast<double>(frame)); }
double signalRight(std::uint64_t frame) {
    return static_cast<double>(static_cast<std::int64_t>(frame * 7919 % 4001) - 2000) / 2000.0;
}

// One block's frames as the writer hands them over: per piece of at most 512 frames,
// converted by the row's converter, interleaved.
template <typename Sample>
std::vector<std::int32_t> expectedBlock(const Row& row, const Sample* left, const Sample* right) {
    const auto frames = static_cast<std::size_t>(row.blockFrames);
    std::vector<std::int32_t> l(frames), r(frames), interleaved(2 * frames);
    for (std::size_t done = 0; done < frames; done += kTapChunkFrames) {
        const std::size_t n = std::min<std::size_t>(kTapChunkFrames, frames - done);
        if constexpr (std::is_same_v<Sample, float>) {
            const auto convert = row.avx2 ? convertFloatToPcm32Avx2 : convertFloatToPcm32;
            convert(left + done, l.data() + done, n);
            convert(right + done, r.data() + done, n);
        } else {
            convertDoubleToPcm32(left + done, l.data() + done, n);
            convertDoubleToPcm32(right + done, r.data() + done, n);
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = l[i];
        interleaved[2 * i + 1] = r[i];
    }
    return interleaved;
}

// What the local ring should hold and hand on, kept by the rules of the hand-over: a piece
// goes in whole while the ring has room for it and a consumer is alive; Auto mode keeps a
// queue of two host blocks and lets four queues wait, the sender trimming anything older.
struct RingModel {
    explicit RingModel(std::uint64_t firstFrame) : write(firstFrame), read(firstFrame) {}

    void offer(const std::int32_t* frames, std::uint32_t count, bool consumerAlive) {
        if (!consumerAlive) {
            return;
        }
        const auto position = static_cast<std::uint32_t>(write % kLocalRingFrames);
        reachedTheEnd = reachedTheEnd || position + count > kLocalRingFrames;
        if (write - read + count > kLocalRingFrames) {
            ++drops;
            return;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = 2 * ((position + i) % kLocalRingFrames);
            ring[at] = frames[2 * i];
            ring[at + 1] = frames[2 * i + 1];
            accepted.push_back(frames[2 * i]);
            accepted.push_back(frames[2 * i + 1]);
        }
        write += count;
    }

    // The sender takes everything waiting; a backlog over the limit loses its oldest frames.
    void take(std::uint32_t blockFrames) {
        const std::uint64_t limit = std::uint64_t{8} * blockFrames;
        if (write - read > limit) {
            read = write - limit;
            ++drops;
        }
        const std::size_t from = accepted.size() - 2 * static_cast<std::size_t>(write - read);
        handedOn.insert(handedOn.end(), accepted.begin() + static_cast<std::ptrdiff_t>(from), accepted.end());
        read = write;
    }

    std::uint64_t write;
    std::uint64_t read;
    std::uint64_t drops = 0;
    bool reachedTheEnd = false;  // a piece was offered that would cross the ring's end
    std::vector<std::int32_t> ring = std::vector<std::int32_t>(kRingSamples, 0);
    std::vector<std::int32_t> accepted;
    std::vector<std::int32_t> handedOn;
};

// The producer's bytes after the local ring, to tell whether a block wrote past the ring's
// end. The fields that a block writes or whose value the test checks are left out.
class BytesAfterTheRing {
public:
    explicit BytesAfterTheRing(SharedAudioProducer& producer)
        : begin_(reinterpret_cast<unsigned char*>(producer.localRing + kRingSamples)),
          end_(reinterpret_cast<unsigned char*>(&producer) + sizeof(SharedAudioProducer)),
          saved_(begin_, end_) {
        skip(producer.localWriteFrame);
        skip(producer.localDrops);
        skip(producer.hostBlockFrames);
        skip(producer.blockCounter);
        skip(producer.inputPeakLPermille);
        skip(producer.inputPeakRPermille);
    }

    // The first byte that changed, as an offset after the ring's end; -1 when none did.
    std::ptrdiff_t firstChange() const {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (!skipped(i) && begin_[i] != saved_[i]) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }

    // Puts the saved bytes back, so that a processor written over can still shut down.
    void restore() const { std::memcpy(begin_, saved_.data(), saved_.size()); }

private:
    template <typename Field>
    void skip(const Field& field) {
        const auto* at = reinterpret_cast<const unsigned char*>(&field);
        skipped_.push_back({static_cast<std::size_t>(at - begin_), sizeof(Field)});
    }
    bool skipped(std::size_t offset) const {
        return std::any_of(skipped_.begin(), skipped_.end(), [offset](const auto& range) {
            return offset >= range.first && offset < range.first + range.second;
        });
    }

    unsigned char* begin_;
    unsigned char* end_;
    std::vector<unsigned char> saved_;
    std::vector<std::pair<std::size_t, std::size_t>> skipped_;
};

class LocalRingBoundary : public ProcessorFixture, public ::testing::WithParamInterface<Row> {
protected:
    static std::int64_t fixedClock() noexcept { return kNowQpc; }

    void SetUp() override {
        ProcessorFixture::SetUp();
        if (GetParam().avx2 && !cpuHasAvx2()) {
            GTEST_SKIP() << "no AVX2 on this processor";
        }
        ca::SharedAudioHeader& header = shared->header;
        header.consumerOnline = GetParam().consumer == Consumer::kAbsent ? 0 : 1;
        ca::storeShared64(&header.lastConsumerQpc, kNowQpc);
    }

    SenderPassResult pass() {
        return producer.runSenderPass(*shared, *state, fixedClock, kQpcFrequency, nullptr);
    }

    // Runs sender passes until one publishes nothing, taking out what each one published.
    void sendAndTake() {
        ca::SharedAudioHeader& header = shared->header;
        while (pass().chunksPublished > 0) {
            const std::int64_t write = ca::loadShared64(&header.writeFrame);
            for (std::int64_t frame = ca::loadShared64(&header.readFrame); frame < write; ++frame) {
                const std::uint32_t position = ca::ringPosition(frame);
                received.push_back(shared->samples[2 * position]);
                received.push_back(shared->samples[2 * position + 1]);
            }
            ca::storeShared64(&header.readFrame, write);
        }
    }

    std::unique_ptr<ca::SharedAudioMemory> shared = std::make_unique<ca::SharedAudioMemory>();
    std::unique_ptr<SenderState> state = std::make_unique<SenderState>();
    std::vector<std::int32_t> received;
};

template <typename Sample>
void fillBlock(AudioBlock<Sample>& block, std::uint64_t firstFrame) {
    for (std::int32_t i = 0; i < block.frames(); ++i) {
        block.input(0)[i] = static_cast<Sample>(signalLeft(firstFrame + static_cast<std::uint64_t>(i)));
        block.input(1)[i] = static_cast<Sample>(signalRight(firstFrame + static_cast<std::uint64_t>(i)));
    }
}

TEST_P(LocalRingBoundary, PiecesCrossingTheRingsEndReachTheSenderIntact) {
    const Row& row = GetParam();
    const bool isDouble = row.type == SampleType::kDouble;
    activateWithoutSender(isDouble ? kSample64 : kSample32);
    if (!row.avx2) {
        ProcessorTestAccess::forbidAvx2(processor);
    }
    ASSERT_EQ(ProcessorTestAccess::usesAvx2(processor), row.avx2);
    producer.localWriteFrame = row.firstFrame;
    producer.localReadFrame = row.firstFrame;
    // The sender thread's first pass: announces the rate and judges the consumer.
    pass();
    ASSERT_EQ(producer.receiverConnected.load(), row.consumer != Consumer::kAbsent);

    RingModel model(row.firstFrame);
    const auto offerPieces = [&](const std::vector<std::int32_t>& frames) {
        for (std::size_t done = 0; done < frames.size() / 2; done += kTapChunkFrames) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kTapChunkFrames, frames.size() / 2 - done));
            model.offer(frames.data() + 2 * done, n, row.consumer != Consumer::kAbsent);
        }
    };
    AudioBlock<float> floats(2, 2, row.blockFrames);
    AudioBlock<double> doubles(2, 2, row.blockFrames);
    for (std::int32_t b = 0; b < row.blocks; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const std::uint64_t blockStart = static_cast<std::uint64_t>(b) * static_cast<std::uint64_t>(row.blockFrames);
        const BytesAfterTheRing outside(producer);
        if (isDouble) {
            fillBlock(doubles, blockStart);
            ASSERT_EQ(processor.process(doubles.data()), kResultOk);
            offerPieces(expectedBlock(row, doubles.input(0), doubles.input(1)));
        } else {
            fillBlock(floats, blockStart);
            ASSERT_EQ(processor.process(floats.data()), kResultOk);
            offerPieces(expectedBlock(row, floats.input(0), floats.input(1)));
        }
        if (const std::ptrdiff_t changed = outside.firstChange(); changed >= 0) {
            outside.restore();
            FAIL() << "the hand-over wrote past the local ring's end (byte " << changed << " after it)";
        }
        ASSERT_EQ(producer.localWriteFrame.load(), model.write);
        if (row.consumer == Consumer::kTaking) {
            sendAndTake();
            model.take(static_cast<std::uint32_t>(row.blockFrames));
        }
    }
    if (row.consumer == Consumer::kStalled) {
        sendAndTake();
        model.take(static_cast<std::uint32_t>(row.blockFrames));
    } else if (row.consumer == Consumer::kAbsent) {
        pass();
    }

    if (row.consumer != Consumer::kAbsent) {
        EXPECT_TRUE(model.reachedTheEnd) << "no piece of this row reaches the ring's end";
    }
    ASSERT_EQ(received.size(), model.handedOn.size());
    for (std::size_t i = 0; i < received.size(); i += 2) {
        ASSERT_EQ(received[i], model.handedOn[i]) << "left of frame " << i / 2 << " handed on";
        ASSERT_EQ(received[i + 1], model.handedOn[i + 1]) << "right of frame " << i / 2 << " handed on";
    }
    EXPECT_EQ(producer.localWriteFrame.load(), model.write);
    EXPECT_EQ(producer.localReadFrame.load(), model.write);
    EXPECT_EQ(producer.localDrops.load(), model.drops);
    EXPECT_EQ(producer.blockCounter.load(), static_cast<std::uint32_t>(row.blocks));
    EXPECT_EQ(ca::loadShared64(&shared->header.writeFrame), static_cast<std::int64_t>(received.size() / 2));
    EXPECT_EQ(ca::loadShared64(&shared->header.producerDrops), 0);
    const std::vector<std::int32_t> ring(producer.localRing, producer.localRing + kRingSamples);
    for (std::size_t i = 0; i < kRingSamples; ++i) {
        ASSERT_EQ(ring[i], model.ring[i]) << "local ring sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LocalRingBoundary, ::testing::ValuesIn(kRows));

}  // namespace
