// A program started as a child process with its output captured in a temporary file.
#pragma once

#include "win_handle.h"

#include <filesystem>
#include <map>
#include <string>

namespace corvel::obstest {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& exe, const std::wstring& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    // The exit code, or -1 when it has not ended within the time.
    long wait(DWORD timeoutMs) const;
    // Ends it at once, as a crash would.
    void kill() const;
    std::string output() const;

private:
    std::filesystem::path outputPath_;
    win::UniqueHandle process_;
};

// The key=value pairs of the first output line that starts with prefix.
std::map<std::string, long long> summaryValues(const std::string& output, const std::string& prefix);

}  // namespace corvel::obstest
