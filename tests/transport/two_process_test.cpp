// The producer and a consumer in two processes, meeting only in the session's named
// section: frames cross bit-exact and in order, also across the ring's end, and only
// while the consumer reports itself alive.
#include "win_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

std::wstring siblingPath(const wchar_t* fileName) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + fileName;
}

// A child process whose stdout goes to a temporary file and whose stdin is a pipe we hold.
class Child {
public:
    Child(const std::wstring& exe, const std::wstring& arguments) {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        wchar_t file[MAX_PATH];
        GetTempFileNameW(folder, L"cvl", 0, file);
        outputPath_ = file;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        corvel::win::UniqueHandle output(CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!output || !CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            return;  // started() reports the failure
        }
        corvel::win::UniqueHandle childInput(readEnd);
        input_.reset(writeEnd);
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput.get();
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &info)) {
            process_.reset(info.hProcess);
            corvel::win::UniqueHandle thread(info.hThread);
        }
    }
    ~Child() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.get(), 99);
        }
        process_.reset();
        DeleteFileW(outputPath_.c_str());
    }

    bool started() const { return static_cast<bool>(process_); }
    void closeInput() { input_.reset(); }
    // Waits for the exit; the exit code, or -1 on timeout.
    long wait(DWORD timeoutMs) {
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return static_cast<long>(code);
    }
    std::string output() const {
        std::string text;
        corvel::win::UniqueHandle file(CreateFileW(outputPath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
        char buffer[4096];
        DWORD got = 0;
        while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
        return text;
    }

private:
    std::wstring outputPath_;
    corvel::win::UniqueHandle process_;
    corvel::win::UniqueHandle input_;
};

// "key=value" pairs of the output line that starts with prefix.
std::map<std::string, long long> summaryOf(const std::string& output, const std::string& prefix) {
    std::map<std::string, long long> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        std::string word;
        while (words >> word) {
            const auto equals = word.find('=');
            if (equals != std::string::npos) values[word.substr(0, equals)] = std::stoll(word.substr(equals + 1));
        }
    }
    return values;
}

}  // namespace

TEST(TwoProcessTransport, FramesCrossBitExactOnlyWhileTheConsumerIsAlive) {
    // Custom queue of 4096 frames: a backlog trim needs a stall of over 170 ms. Host blocks
    // of 480 frames do not divide the ring, so copies straddle its end.
    Child producer(siblingPath(L"corvel_test_producer.exe"),
                   L"--rate 48000 --block 480 --mode 4 --queue 4096 --jitter 0 --chunk 256 --duration-ms 0");
    ASSERT_TRUE(producer.started());
    Child consumer(siblingPath(L"corvel_test_consumer.exe"), L"--liveness --wait-ms 20000");
    ASSERT_TRUE(consumer.started());

    ASSERT_EQ(consumer.wait(60000), 0) << consumer.output();
    producer.closeInput();
    ASSERT_EQ(producer.wait(20000), 0) << producer.output();

    const std::string consumerText = consumer.output();
    const std::string producerText = producer.output();
    const auto received = summaryOf(consumerText, "consumer summary");
    const auto liveness = summaryOf(consumerText, "consumer liveness");
    const auto sent = summaryOf(producerText, "producer summary");
    ASSERT_FALSE(received.empty()) << consumerText;
    ASSERT_FALSE(liveness.empty()) << consumerText;
    ASSERT_FALSE(sent.empty()) << producerText;
    std::printf("%s%s", producerText.c_str(), consumerText.c_str());

    EXPECT_GT(received.at("frames"), 48000 * 3);  // about four seconds of reading
    EXPECT_EQ(received.at("bad_frames"), 0);
    EXPECT_GE(received.at("wraps"), 2);
    EXPECT_GE(received.at("split_reads"), 1);
    // Every break in the sequence is a drop the producer counted.
    EXPECT_LE(received.at("gaps"), sent.at("local_drops"));
    EXPECT_EQ(liveness.at("frozen_after_flag_clear"), 1);
    EXPECT_EQ(liveness.at("flushed_while_dead"), 1);
    EXPECT_EQ(liveness.at("sent_while_fresh"), 1);
    EXPECT_EQ(liveness.at("frozen_after_stale"), 1);
    EXPECT_GT(liveness.at("frames_after_resume"), 0);
}
