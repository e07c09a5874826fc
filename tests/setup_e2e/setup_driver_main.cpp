// Drives the real Setup.exe through its window for the demo (Setup has no unattended mode):
//   setup_driver fake-obs <standard|portable> <root> <obs64.exe> <obs.dll>
//   setup_driver install <Setup.exe> [--item N] [--portable|--standard]
//   setup_driver uninstall <Tandrel_Uninstall.exe>
// Prints what the window and its boxes show; exit code 0 when the action succeeded.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/fake_obs.h"
#include "driver/window_driver.h"

namespace {

using namespace corvel::setup::driver;

void Print(const std::wstring& label, const std::wstring& text) {
    std::wstring flat = text;
    for (wchar_t& c : flat) {
        if (c == L'\r') c = L' ';
        if (c == L'\n') c = L'|';
    }
    std::printf("%ls: %ls\n", label.c_str(), flat.c_str());
    std::fflush(stdout);
}

int FakeObs(const std::vector<std::wstring>& args) {
    if (args.size() != 5) return 2;
    const FakeObsFiles files{args[3], args[4]};
    if (args[1] == L"portable") {
        InstallPortableObs(args[2], files);
    } else {
        InstallStandardObs(args[2], files);
    }
    Print(L"fake OBS (" + args[1] + L")", args[2]);
    return 0;
}

int Install(const std::vector<std::wstring>& args) {
    int item = 0;
    int mode = 0;  // 0 as detected, 1 portable, 2 standard
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == L"--item" && i + 1 < args.size()) item = std::stoi(args[++i]);
        else if (args[i] == L"--portable") mode = 1;
        else if (args[i] == L"--standard") mode = 2;
    }
    RunningProgram setup(args[1], L"");
    SetupWindow window(setup.processId());
    Print(L"status", window.waitForDetection());
    for (const std::wstring& entry : window.comboItems()) Print(L"detected", entry);
    if (item != window.comboSelection()) window.selectObs(item);
    if ((mode == 1 && !window.portableChecked()) || (mode == 2 && window.portableChecked())) window.clickPortable();
    Print(L"selected", window.obsLabelText());
    Print(L"locations", window.locationsText());
    if (!window.clickInstall()) {
        Print(L"error", L"Install is disabled");
        return 1;
    }
    const auto box = WaitForMessageBox(setup.processId(), std::chrono::minutes(3));
    if (!box) {
        Print(L"error", L"no message box after Install");
        return 1;
    }
    Print(L"box", box->text);
    AnswerMessageBox(*box, IDOK);
    const std::wstring status = window.statusText();
    Print(L"status", status);
    window.clickClose();
    const auto exitCode = setup.waitForExit();
    Print(L"exit code", exitCode ? std::to_wstring(*exitCode) : L"(still running)");
    return status.rfind(L"Installed and verified.", 0) == 0 && exitCode == 0u ? 0 : 1;
}

int Uninstall(const std::vector<std::wstring>& args) {
    RunningProgram uninstaller(args[1], L"/uninstall");
    const auto question = WaitForMessageBox(uninstaller.processId());
    if (!question) return 1;
    Print(L"question", question->text);
    AnswerMessageBox(*question, IDYES);
    const auto result = WaitForMessageBox(uninstaller.processId(), std::chrono::minutes(3));
    if (!result) return 1;
    Print(L"box", result->text);
    AnswerMessageBox(*result, IDOK);
    const auto exitCode = uninstaller.waitForExit();
    Print(L"exit code", exitCode ? std::to_wstring(*exitCode) : L"(still running)");
    return exitCode == 0u ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 5 && args[0] == L"fake-obs") return FakeObs(args);
        if (args.size() >= 2 && args[0] == L"install") return Install(args);
        if (args.size() == 2 && args[0] == L"uninstall") return Uninstall(args);
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
    std::printf("usage: setup_driver fake-obs|install|uninstall ...\n");
    return 2;
}
