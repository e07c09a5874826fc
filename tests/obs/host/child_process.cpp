/*
 * Starts a program with stdin read from NUL and both stdout and stderr written into a new
 * temporary file, and keeps only the process handle. wait and kill act on that handle, output
 * reads the file back whole, and the destructor ends a child that is still running and then
 * deletes the file. summaryValues picks the key=value pairs out of one line of that output.
 */
#include "child_process.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace corvel::obstest {

ChildProcess::ChildProcess(const std::filesystem::path& exe, const std::wstring& arguments) {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // GetTempFileNameW with a unique value of 0 creates the empty file itself, so the name is
    // reserved before CreateFileW opens it again with CREATE_ALWAYS.
    GetTempFileNameW(folder, L"cob", 0, file);
    outputPath_ = file;

    // Both handles must be inheritable, and CreateProcessW below passes TRUE for inheritance, or
    // the child could not use them as its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const win::UniqueHandle output(CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Standard input comes from NUL, so a child that reads input sees end of file at once.
    const win::UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                              OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    // The program path is quoted so that a path with spaces stays the first argument of the
    // command line.
    std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        process_.reset(info.hProcess);
        // The thread handle is closed at the end of this scope. If CreateProcessW fails, process_
        // stays empty and started() returns false.
        const win::UniqueHandle thread(info.hThread);
    }
}

ChildProcess::~ChildProcess() {
    // A child that has already ended is left alone; a running one is ended with code 99 and given
    // up to 5 s to exit, so its output file is closed before DeleteFileW runs.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
    process_.reset();
    DeleteFileW(outputPath_.c_str());
}

long ChildProcess::wait(DWORD timeoutMs) const {
    // Returns -1 when there is no process, on a timeout and on a failed wait.
    if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<long>(code);
}

void ChildProcess::kill() const {
    if (process_) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

std::string ChildProcess::output() const {
    std::ifstream file(outputPath_, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::map<std::string, long long> summaryValues(const std::string& output, const std::string& prefix) {
    std::map<std::string, long long> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 only matches at the start of the line, so this is a starts-with
        // test.
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(prefix.size()));
        std::string word;
        while (words >> word) {
            const auto equals = word.find('=');
            if (equals != std::string::npos) {
                // A word without '=' is skipped. std::stoll throws when the text after '=' does
                // not start with a number.
                values[word.substr(0, equals)] = std::stoll(word.substr(equals + 1));
            }
        }
        // Only the first matching line is read; any later line with the same prefix is ignored.
        break;
    }
    return values;
}

}  // namespace corvel::obstest
