// The whole chain across a process boundary: the test host feeds the built plug-in
// real-time blocks; a consumer process records what arrives in the session's audio ring.
#include "built_paths.h"
#include "cpu_features.h"
#include "sample_conversion.h"
#include "vst3_host.h"

#include "protocol.h"
#include "win_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using corvel::vst3host::AudioBlock;

// Frames per process call; with kRate one block lasts 512 / 48000 s, about 10.67 ms, which is the
// interval the feeding loop paces to.
constexpr int32 kBlockFrames = 512;
constexpr double kRate = 48000.0;
// Passed to the recorder as the number of frames it records; the test later demands exactly twice
// this many 32-bit samples, one per channel, interleaved.
constexpr std::size_t kRecordFrames = 48000;  // one second
constexpr double kPi = 3.14159265358979323846;

// Below half scale, where the AVX2 part and the scalar tail agree.
void fillSine(AudioBlock<float>& block, std::int64_t firstFrame) {
    for (int32 i = 0; i < kBlockFrames; ++i) {
        // Time comes from the absolute frame index, so consecutive blocks continue each wave
        // without a phase jump: block 1 starts at frame 512, t = 512 / 48000 ≈ 0.01067 s. The two
        // channels use different amplitudes and frequencies, so a swapped channel order cannot
        // match the expected stream.
        const double t = static_cast<double>(firstFrame + i) / kRate;
        block.input(0)[i] = static_cast<float>(0.45 * std::sin(2.0 * kPi * 437.3 * t));
        block.input(1)[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 659.9 * t));
    }
}

// Starts the consumer process with the output path, the frame count and a further argument, and
// owns its process handle; if CreateProcessW fails the handle stays empty, which the test asserts
// right after construction.
struct Recorder {
    corvel::win::UniqueHandle process;
    std::filesystem::path output;

    explicit Recorder(const std::filesystem::path& out) : output(out) {
        // Each path is quoted so that spaces in it do not split the arguments.
        std::wstring commandLine = L"\"" + corvel::test::windowsPath(CORVEL_RING_RECORDER).wstring() + L"\" \"" +
                                   out.wstring() + L"\" " + std::to_wstring(kRecordFrames) + L" 20000";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command-line buffer, hence the writable data() of a
        // local wstring.
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            // Only the process handle is kept; the thread handle is closed at once.
            CloseHandle(info.hThread);
            process.reset(info.hProcess);
        }
    }
    // A zero timeout makes this a poll: true once the recorder has exited, which ends the feeding
    // loop early.
    bool finished() const { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }
    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        return code;
    }
    // Reads the whole output file and reinterprets it as 32-bit samples in host byte order, left
    // and right interleaved; a trailing partial word is dropped by the division by 4.
    std::vector<std::int32_t> frames() const {
        std::ifstream in(output, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::int32_t> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        return samples;
    }
};

TEST(PluginStreaming, RealTimeBlocksReachAConsumerProcessBitExact) {
    const auto output = std::filesystem::temp_directory_path() / "corvel_plugin_stream.pcm";
    // Removes output from an earlier run, so a recorder that writes nothing cannot pass on stale
    // data.
    std::filesystem::remove(output);
    Recorder recorder(output);
    ASSERT_TRUE(recorder.process) << "could not start the recorder";

    corvel::vst3host::PluginModule module(corvel::vst3host::moduleInBundle(corvel::test::pluginBundle()));
    corvel::vst3host::PluginInstance plugin(module);
    plugin.start(kRate, kBlockFrames, kSample32, kRealtime);

    // What the plug-in must publish: each block through the converter it picks.
    const bool avx2 = CorvelRimo::cpuHasAvx2();
    // The whole fed stream, interleaved as the ring carries it; it grows by 1024 samples per
    // block.
    std::vector<std::int32_t> expected;
    std::vector<std::int32_t> left(kBlockFrames), right(kBlockFrames);
    AudioBlock<float> block(2, 2, kBlockFrames);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::uint32_t announcedRate = 0;
    std::int64_t frame = 0;
    // At most 20 * 48000 / 512 = 1875 blocks, about 20 s of audio; the loop ends sooner once the
    // recorder has its one second and exits.
    for (std::int64_t b = 0; !recorder.finished() && b < 20 * 48000 / kBlockFrames; ++b, frame += kBlockFrames) {
        fillSine(block, frame);
        ASSERT_EQ(plugin.processor()->process(block.data()), kResultOk);
        // The same CPU check picks the converter here, so expected samples match bit for bit the
        // path taken on this machine.
        auto convert = avx2 ? CorvelRimo::convertFloatToPcm32Avx2 : CorvelRimo::convertFloatToPcm32;
        convert(block.input(0), left.data(), kBlockFrames);
        convert(block.input(1), right.data(), kBlockFrames);
        for (int32 i = 0; i < kBlockFrames; ++i) {
            expected.push_back(left[static_cast<size_t>(i)]);
            expected.push_back(right[static_cast<size_t>(i)]);
        }
        // Polls each block until the shared section exists and its header shows a nonzero rate;
        // after that the first rate read is kept.
        if (announcedRate == 0) {
            corvel::win::UniqueHandle section(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, corvel::audio::kSharedMemoryName));
            if (section) {
                corvel::win::MappedView view(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
                announcedRate = view ? view.as<corvel::audio::SharedAudioHeader>()->sampleRate : 0;
            }
        }
        // Real-time pacing: one block every 512 / 48000 s.
        const auto deadline = start.QuadPart + (b + 1) * frequency.QuadPart * kBlockFrames / 48000;
        QueryPerformanceCounter(&now);
        // Sleeps only when ahead; the millisecond truncation may wake it slightly early, which the
        // next absolute deadline absorbs.
        if (deadline > now.QuadPart) {
            Sleep(static_cast<DWORD>((deadline - now.QuadPart) * 1000 / frequency.QuadPart));
        }
    }
    plugin.stop();
    ASSERT_EQ(WaitForSingleObject(recorder.process.get(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(recorder.exitCode(), 0u);
    EXPECT_EQ(announcedRate, 48000u);

    const std::vector<std::int32_t> received = recorder.frames();
    ASSERT_EQ(received.size(), 2 * kRecordFrames);
    // The consumer joined mid-stream, and a loaded machine may make the producer trim a
    // backlog: every received frame must be the next expected one or, after such a jump,
    // start a later run of the fed stream. Any frame found nowhere is a corruption.
    constexpr std::size_t kProbeFrames = 64;
    // Finds the first position at or after fromFrame where the next received frames appear in the
    // fed stream and returns it as a frame index; on no match it returns expected.size(), a sample
    // count that is at least the frame count, so callers' frame bound checks fail. Near the end
    // the probe shrinks: at received frame 47990 it compares 2 * min(64, 10) = 20 samples.
    auto findRun = [&](std::size_t receivedFrame, std::size_t fromFrame) -> std::size_t {
        const std::size_t probe = 2 * std::min(kProbeFrames, received.size() / 2 - receivedFrame);
        const auto first = received.begin() + static_cast<std::ptrdiff_t>(2 * receivedFrame);
        // Stepping by 2 keeps frame alignment, so a left sample is never compared against a right
        // one.
        for (std::size_t at = 2 * fromFrame; at + probe <= expected.size(); at += 2) {
            if (std::equal(first, first + static_cast<std::ptrdiff_t>(probe), expected.begin() + static_cast<std::ptrdiff_t>(at))) {
                return at / 2;
            }
        }
        return expected.size();
    };
    std::size_t position = findRun(0, 0);
    ASSERT_LT(position, expected.size() / 2) << "the received frames are not in the fed stream";
    const std::size_t firstFrame = position;
    std::size_t jumps = 0;
    // Each frame must equal the one after the previous match; otherwise the search restarts from
    // the current position, so only forward jumps are allowed, and each is counted.
    for (std::size_t frame = 0; frame < received.size() / 2; ++frame, ++position) {
        const bool next = position < expected.size() / 2 && received[2 * frame] == expected[2 * position] &&
                          received[2 * frame + 1] == expected[2 * position + 1];
        if (!next) {
            position = findRun(frame, position);
            ASSERT_LT(position, expected.size() / 2) << "received frame " << frame << " is not in the fed stream";
            ++jumps;
        }
    }
    RecordProperty("first_frame", static_cast<int>(firstFrame));
    RecordProperty("jumps", static_cast<int>(jumps));
    std::printf("received %zu frames bit-exact from fed frame %zu on, %zu jumps forward\n", received.size() / 2,
                firstFrame, jumps);
}

}  // namespace
