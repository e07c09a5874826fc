// The uninstaller's refusals, which must change nothing, and an uninstall after installs into
// two layouts, which must remove exactly the recorded files of both and keep every folder.
#include "e2e_support.h"

#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace corvel::setup::e2e {
namespace {

using SetupUninstallSafety = SetupE2E;

std::vector<std::wstring> RecordLines(const fs::path& record) {
    std::vector<std::wstring> lines;
    std::istringstream text(ReadWholeFile(record));
    for (std::string line; std::getline(text, line);) {
        lines.emplace_back(line.begin(), line.end());  // the test paths are ASCII
    }
    return lines;
}

// A path as a key: backslashes only, ASCII letters in lower case.
std::wstring Key(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return path;
}

// Every file under the places Setup writes to, by path key, with its bytes.
std::map<std::wstring, std::string> FilesOfInstallPlaces() {
    std::map<std::wstring, std::string> files;
    for (const fs::path& folder : {InstallDir(), CommonFilesDir() / L"VST3", ProgramDataDir() / L"obs-studio",
                                   StandardObsRoot(), PortableObsRoot()}) {
        for (auto& [relative, bytes] : FilesBelow(folder)) {
            files.emplace(Key((folder / relative).wstring()), std::move(bytes));
        }
    }
    return files;
}

TEST_F(SetupUninstallSafety, RefusalsChangeNothing) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    {
        SetupSession setup = LaunchSetup();
        ASSERT_EQ(setup.installAndAnswer(), kInstalledMessage);
        setup.close();
    }
    const fs::path filesRecord = InstallDir() / L"InstallData" / L"installed-files.txt";
    const fs::path rootsRecord = InstallDir() / L"InstallData" / L"owned-roots.txt";
    const std::string files = ReadWholeFile(filesRecord);
    const std::string roots = ReadWholeFile(rootsRecord);
    const fs::path winIni = L"C:\\windows\\win.ini";
    ASSERT_TRUE(fs::exists(winIni));

    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>()> arrange;  // what it returns lives during the run
        std::wstring message;
    };
    const Case cases[] = {
        {"OBS running",
         [] {
             return std::make_shared<RunningProgram>(StandardObsRoot() / L"bin" / L"64bit" / L"obs64.exe", L"120");
         },
         L"Close OBS Studio before uninstalling."},
        {"a recorded file outside the owned folders",
         [&] {
             WriteWholeFile(filesRecord, files + Utf8(winIni.wstring()) + "\n");
             return nullptr;
         },
         L"Unexpected uninstall path. Run Setup to repair registration."},
        {"an owned folder that is too broad",
         [&] {
             WriteWholeFile(rootsRecord, roots + Utf8((ProgramDataDir() / L"obs-studio\\plugins").wstring()) + "\n");
             return nullptr;
         },
         L"Invalid uninstall ownership record."},
        {"an empty file list",
         [&] {
             WriteWholeFile(filesRecord, "");
             return nullptr;
         },
         L"The installation file list is missing. Run Setup to repair the installation first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<void> arranged = c.arrange();
        const std::string before = MachineState() + ReadWholeFile(winIni);
        const UninstallRun run = RunUninstaller(Uninstaller(), IDYES);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(MachineState() + ReadWholeFile(winIni), before);
        EXPECT_EQ(BackupFolders().size(), 1u) << "no uninstall backup folder";
        WriteWholeFile(filesRecord, files);
        WriteWholeFile(rootsRecord, roots);
    }
}

TEST_F(SetupUninstallSafety, AfterTwoLayoutsExactlyTheRecordedFilesGoAndTheFoldersStay) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallPortableObs(PortableObsRoot(), ObsFiles(L"obs64_v33"));
    for (int item : {0, 1}) {  // obs3233 under ProgramData, then obs34 under the portable root
        SetupSession setup = LaunchSetup();
        ASSERT_EQ(setup.window->comboItems().size(), 2u);
        setup.window->selectObs(item);
        ASSERT_EQ(setup.installAndAnswer(), kInstalledMessage);
        setup.close();
    }
    const std::vector<std::wstring> recorded = RecordLines(InstallDir() / L"InstallData" / L"installed-files.txt");
    ASSERT_EQ(recorded.size(), 25u + 5u) << "the second layout adds its five OBS files";
    const std::vector<std::wstring> ownedRoots = RecordLines(InstallDir() / L"InstallData" / L"owned-roots.txt");
    ASSERT_EQ(ownedRoots.size(), 6u);

    std::map<std::wstring, std::string> expected = FilesOfInstallPlaces();
    for (const std::wstring& file : recorded) {
        ASSERT_EQ(expected.erase(Key(file)), 1u) << Utf8(file) << " was installed";
    }
    const UninstallRun run = RunUninstaller(Uninstaller(), IDYES);
    ASSERT_EQ(run.exitCode, 0u) << Utf8(run.message);

    // What is left: every file that was not recorded, unchanged, and what the uninstall run
    // adds (its backup folder, the uninstaller under the name it waits for the restart with).
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 3u);
    std::map<std::wstring, std::string> left = FilesOfInstallPlaces();
    std::erase_if(left, [&](const auto& file) {
        return file.first.starts_with(Key(backups.back().wstring() + L"\\")) ||
               file.first.starts_with(Key((InstallDir() / L"Tandrel_Uninstall_removed_").wstring()));
    });
    EXPECT_EQ(left.size(), expected.size());
    EXPECT_TRUE(left == expected) << "a file other than the recorded ones was removed or changed";
    EXPECT_EQ(FilesBelow(backups.back()).size(), recorded.size() - 1) << "each removed file has its backup";
    for (const std::wstring& folder : ownedRoots) {
        EXPECT_TRUE(fs::is_directory(folder)) << Utf8(folder);
    }
    EXPECT_FALSE(MachineKeyExists(kProductKey));
    EXPECT_FALSE(MachineKeyExists(kUninstallEntryKey));
}

}  // namespace
}  // namespace corvel::setup::e2e
