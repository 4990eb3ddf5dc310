// The built bravik-cli executable, on Linux and under Wine alike: version, the image commands,
// the listing in text and JSON, a download with no device present, file names in any language,
// and (under Wine) signatures judged with the machine's keys folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which they need
#include <knownfolders.h>
#include <shlobj.h>

#include "encoding/win32/wide_text.h"
#include "support/installer_acl.h"
#include "support/signature_cases.h"
#else
#include <stdlib.h>

#include "support/child_process.h"
#endif

namespace bravik::cli {
namespace {

using test::TempDir;

BRAVIK_ISOLATE_FLASH_LOG();

const char kWorkedExample[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs the executable with `args`, its stdout and stderr into files of `dir`.
Ran RunExecutable(const std::vector<std::string>& args, const TempDir& dir) {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    Ran ran;
#ifdef _WIN32
    // The wide command line, as a shell passes names in any language.
    std::string command = std::string("\"") + BRAVIK_CLI + "\"";
    for (const std::string& arg : args) command += " \"" + arg + "\"";
    std::wstring wideCommand = WideFromUtf8(command);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::string& file) {
        return ::CreateFileW(WideFromUtf8(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE outFile = create(out), errFile = create(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        ran.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outFile);
    ::CloseHandle(errFile);
#else
    test::CChildProcess child(
        BRAVIK_CLI, args,
        {.Out = test::Stream::File, .Err = test::Stream::File, .OutFile = out, .ErrFile = err});
    const test::ChildEnd end = child.Wait();
    ran.status = WIFEXITED(end.Status) ? WEXITSTATUS(end.Status) : -1;
#endif
    ran.out = test::ReadAll(out);
    ran.err = test::ReadAll(err);
#ifdef _WIN32
    // The console streams write text mode: CR LF line ends.
    for (std::string* text : {&ran.out, &ran.err}) std::erase(*text, '\r');
#endif
    return ran;
}

class CliExecutable : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // No HID interface at all on Linux; under Wine only its virtual mouse and keyboard.
        ::setenv("BRAVIK_SYSFS", m_machine.path().string().c_str(), 1);
        ::setenv("BRAVIK_DEV", m_machine.path().string().c_str(), 1);
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        ::unsetenv("BRAVIK_SYSFS");
        ::unsetenv("BRAVIK_DEV");
#endif
    }
    Ran Run(const std::vector<std::string>& args) { return RunExecutable(args, m_dir); }

    TempDir m_dir, m_machine;
};

TEST_F(CliExecutable, VersionAndImageCommands) {
    const Ran version = Run({"--version"});
    EXPECT_EQ(version.status, EXIT_OK);
    EXPECT_EQ(version.out.rfind("bravik-cli ", 0), 0u) << version.out;

    const std::string hex = m_dir.Write("a.hex", kWorkedExample);
    const Ran checksum = Run({"checksum", hex});
    EXPECT_EQ(checksum.status, EXIT_OK);
    EXPECT_EQ(checksum.out, "BA43\n");

    const Ran check = Run({"check", hex});
    EXPECT_EQ(check.status, EXIT_OK) << check.out;
    EXPECT_EQ(check.out, hex + ": no findings, checksum BA43\n");
    const std::string bad = m_dir.Write("bad.hex", ":0100000011EF\n:00000001FF\n");
    EXPECT_EQ(Run({"check", bad}).status, EXIT_FINDINGS);

    const std::string bin = m_dir.File("a.bin");
    EXPECT_EQ(Run({"convert", hex, bin}).status, EXIT_OK);
    const std::string image = test::ReadAll(bin);
    ASSERT_EQ(image.size(), 16384u);
    EXPECT_EQ(image.substr(0, 5), std::string("\x01\x02\x03\x04\xFF"));
}

TEST_F(CliExecutable, ALeadingSlashIsAPath) {
    // Windows tools take /x as an option; bravik-cli has only - and -- options.
    const Ran ran = Run({"checksum", "/no-such-folder/a.hex"});
    EXPECT_EQ(ran.status, EXIT_FILE) << ran.err;
    EXPECT_EQ(ran.err.rfind("bravik-cli: cannot open /no-such-folder/a.hex: ", 0), 0u) << ran.err;
}

TEST_F(CliExecutable, ADeviceAsTheHexFileIsRefusedAtOnce) {
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/zero";  // read for ever, were it read
#endif
    const Ran ran = Run({"check", device});
    EXPECT_EQ(ran.status, EXIT_FILE) << ran.out;
    EXPECT_EQ(ran.err, "bravik-cli: cannot open " + device + ": Is a device, not a file\n");
}

TEST_F(CliExecutable, ListsInTextAndJson) {
    const Ran text = Run({"list"});
    EXPECT_EQ(text.status, EXIT_OK) << text.err;
    EXPECT_EQ(text.out.find("[target]"), std::string::npos) << text.out;

    const Ran json = Run({"list", "--json"});
    EXPECT_EQ(json.status, EXIT_OK) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_TRUE(list.is_array()) << json.out;
    for (const auto& entry : list) {
        for (const char* field :
             {"path", "vendor", "product", "output_report_length", "name", "port", "target"})
            EXPECT_TRUE(entry.contains(field)) << field << " in " << entry;
        EXPECT_EQ(entry["target"], false) << entry;
    }
}

#ifdef _WIN32
TEST_F(CliExecutable, EachInterfaceHasAShortNameThatPathTakes) {
    // Wine presents its virtual mouse and keyboard: no target, but interfaces to name.
    const Ran json = Run({"list", "--json"});
    ASSERT_EQ(json.status, EXIT_OK) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_TRUE(list.is_array() && !list.empty()) << json.out;
    const Ran text = Run({"list"});
    ASSERT_EQ(text.status, EXIT_OK) << text.err;
    std::istringstream lines(text.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("SHORT  NODE", 0), 0u) << text.out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string name = "hid#" + std::to_string(i);
        EXPECT_EQ(list[i].value("short_name", ""), name) << list[i];
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line.rfind(name + " ", 0), 0u) << text.out;
        EXPECT_NE(line.find(list[i]["path"].get<std::string>()), std::string::npos) << line;
    }

    // The short name names the interface listed under it (here no target: refused for what it
    // is); a name of none is a device not found.
    const std::string hex = m_dir.Write("a.hex", kWorkedExample);
    const Ran named = Run({"download", hex, "--path", "HID#0"});
    EXPECT_EQ(named.status, EXIT_NO_DEVICE) << named.err;
    EXPECT_NE(named.err.find("HID#0 is not a 0E8F:310D device"), std::string::npos) << named.err;
    const Ran none = Run({"download", hex, "--path", "hid#9999"});
    EXPECT_EQ(none.status, EXIT_NO_DEVICE) << none.err;
    EXPECT_NE(none.err.find("No device at hid#9999."), std::string::npos) << none.err;
}
#endif

TEST_F(CliExecutable, DownloadWithoutADeviceIsExitFour) {
    const std::string hex = m_dir.Write("a.hex", kWorkedExample);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"download", hex}, {"download", hex, "--all"}}) {
        const Ran ran = Run(args);
        EXPECT_EQ(ran.status, EXIT_NO_DEVICE) << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.rfind("Can't open device!\n", 0), 0u) << ran.err;
    }
}

// Names the operator's system may not hold in its code page: each as a folder with a file of the
// same name in it. Every command takes the name whole, prints it as given, and writes where told.
TEST_F(CliExecutable, FileNamesInAnyLanguage) {
    for (const char* name :
         {"plain", "caf\u00e9", "\u56fa\u4ef6", "\u0444\u0430\u0439\u043b", "\U0001F527"}) {
        SCOPED_TRACE(name);
        std::error_code error;
        // Wine names Unix files in the locale's character set; under the C locale it cannot.
        ASSERT_TRUE(std::filesystem::create_directory(test::Utf8Path(m_dir.File(name)), error))
            << error.message() << " (under Wine: is LC_ALL=C.UTF-8 set?)";
        const std::string stem = m_dir.File(std::string(name) + "/" + name);
        const std::string hex =
            m_dir.Write(std::string(name) + "/" + name + ".hex", kWorkedExample);

        const Ran checksum = Run({"checksum", hex});
        EXPECT_EQ(checksum.status, EXIT_OK) << checksum.err;
        EXPECT_EQ(checksum.out, "BA43\n");

        const Ran check = Run({"check", hex});
        EXPECT_EQ(check.status, EXIT_OK) << check.err;
        EXPECT_EQ(check.out, hex + ": no findings, checksum BA43\n");

        const Ran convert = Run({"convert", hex, stem + ".bin"});
        EXPECT_EQ(convert.status, EXIT_OK) << convert.err;
        EXPECT_EQ(test::ReadAll(stem + ".bin").size(), 16384u) << "the file has the name given";

        // No device: the run's record names the file as it was given.
        const std::string log = stem + ".jsonl";
        const Ran download = Run({"download", hex, "--log", log});
        EXPECT_EQ(download.status, EXIT_NO_DEVICE) << download.err;
        std::istringstream lines(test::ReadAll(log));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << "no record at " << log << "\n" << download.err;
        EXPECT_EQ(nlohmann::json::parse(line)["file"], hex) << line;
    }
}

#ifdef _WIN32
// The machine's keys folder, %ProgramData%\Bravik\keys, holding a copy of the table's keys/ for
// the test (in the test's Wine prefix) with an ACL as the installer gives it (`folderAcl` on the
// folder, the installer's on each key), removed afterwards; none when the folder was there before.
class CProgramDataKeys {
public:
    explicit CProgramDataKeys(const std::wstring& folderAcl = test::InstallerFolderAcl()) {
        PWSTR programData = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr,
                                             &programData)))
            m_folder = std::filesystem::path(programData) / L"Bravik" / L"keys";
        ::CoTaskMemFree(programData);
        if (m_folder.empty() || std::filesystem::exists(m_folder)) {
            m_folder.clear();  // never touch a machine's own keys
            return;
        }
        test::CopyTableKeys(m_folder);
        m_applied = test::ApplyAcl(m_folder, folderAcl, test::InstallerFileAcl());
    }
    ~CProgramDataKeys() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder.parent_path(), ignored);
    }
    const std::filesystem::path& Folder() const { return m_folder; }
    // Whether the system took the ACL, and kept it (Wine without extended attributes does not).
    const test::AclApplied& Applied() const { return m_applied; }

    // The key problem verify prints for each of the table's key files: where the ACL was kept,
    // `keptProblem(file)`; else every key is refused for the folder's owner as the system
    // reports it.
    template <typename Problem>
    std::vector<std::string> ProblemLines(Problem keptProblem) const {
        std::vector<std::string> lines;
        for (const auto& entry :
             std::filesystem::directory_iterator(test::SignatureData() / "keys")) {
            const std::filesystem::path file = m_folder / entry.path().filename();
            const std::string problem =
                m_applied.Kept ? keptProblem(file)
                               : test::Utf8Name(m_folder) + " is owned by " +
                                     test::OwnerOf(m_folder) + ", not by Administrators or SYSTEM";
            if (!problem.empty())
                lines.push_back("\nkey problem: " + test::Utf8Name(file) + ": " + problem + "\n");
        }
        return lines;
    }

private:
    std::filesystem::path m_folder;
    test::AclApplied m_applied;
};

// CNG and crypt32 judge the table as libcrypto does, read from the machine's keys folder with the
// installer's ACL. Where the system keeps no ACL (Wine without extended attributes), no key is
// trusted and every case is refused for want of a usable key.
TEST_F(CliExecutable, VerifyJudgesEveryCaseOfTheTableWithTheMachinesKeys) {
    const CProgramDataKeys keys;
    ASSERT_FALSE(keys.Folder().empty()) << "ProgramData\\Bravik\\keys exists already";
    ASSERT_TRUE(keys.Applied().Accepted) << "setting an owner takes an administrator";
    const test::SignatureTable table = test::SignatureCases();
    const std::vector<std::string> problems = keys.ProblemLines([&](const auto& file) {
        const bool refused = std::find(table.Problems.begin(), table.Problems.end(),
                                       test::Utf8Name(file.filename())) != table.Problems.end();
        return refused ? std::string("not a P-256 public key") : std::string();
    });
    for (const test::SignatureCase& c : table.Cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const Ran ran = Run({"verify", c.Lay(dir)});
        const bool trusted = keys.Applied().Kept;
        const bool refused = trusted ? c.Refused : true;
        EXPECT_EQ(ran.status, refused ? EXIT_FINDINGS : EXIT_OK) << ran.err;
        const std::string signature = trusted ? c.Signature : "no usable key";
        EXPECT_NE(ran.out.find("\nsignature: " + signature + "\n"), std::string::npos) << ran.out;
        EXPECT_EQ(
            ran.out.find("\ntrusted key: maker (" + table.MakerKey + ")\n") != std::string::npos,
            trusted)
            << ran.out;
        for (const std::string& line : problems)
            EXPECT_NE(ran.out.find(line), std::string::npos) << line << " in\n" << ran.out;
    }
}

// A keys folder that Users may write to: whoever can add a key there can sign, so no key in it
// is trusted, and a file signed by the maker is refused.
TEST_F(CliExecutable, NoKeyIsTrustedInAKeysFolderUsersMayWrite) {
    const CProgramDataKeys keys(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)");
    ASSERT_FALSE(keys.Folder().empty()) << "ProgramData\\Bravik\\keys exists already";
    ASSERT_TRUE(keys.Applied().Accepted) << "setting an owner takes an administrator";
    const test::SignatureCase& signedByMaker = test::SignatureCases().Cases.at(0);
    ASSERT_EQ(signedByMaker.Signature, "valid maker");
    TempDir dir;
    const std::string hex = signedByMaker.Lay(dir);
    const Ran ran = Run({"verify", hex});
    EXPECT_EQ(ran.status, EXIT_FINDINGS) << ran.err;
    EXPECT_NE(ran.out.find("\nsignature: no usable key\n"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("\ntrusted key: "), std::string::npos) << ran.out;
    const std::vector<std::string> problems = keys.ProblemLines([&](const auto&) {
        return test::Utf8Name(keys.Folder()) +
               " is writable by S-1-5-32-545, not only by Administrators and SYSTEM";
    });
    ASSERT_EQ(problems.size(), 2u);
    for (const std::string& line : problems)
        EXPECT_NE(ran.out.find(line), std::string::npos) << line << " in\n" << ran.out;
}
#endif

}  // namespace
}  // namespace bravik::cli
