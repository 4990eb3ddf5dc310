// Signed firmware as bravik-cli answers it, between real processes: verify gives the answer
// download gives (one table through both, over a simulated device), nothing is checked where no
// key file lies, and a keys folder whose keys cannot be used refuses every file, without waiting
// on a FIFO in it. The keys folder is one root alone can change (BRAVIK_KEYS_DIR, which only
// root may name): as anyone else these tests are skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "flash/texts.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using test::SignatureCase;

BRAVIK_ISOLATE_FLASH_LOG();

#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "a keys folder root alone can change needs root"

// BRAVIK_KEYS_DIR pointed at a keys folder of the test's (root's, writable by root alone), holding
// copies of the table's files `files` (paths within its folder).
class CMachineKeys {
public:
    explicit CMachineKeys(const std::vector<std::string>& files) {
        std::filesystem::create_directory(Folder());
        for (const std::string& file : files) {
            const std::filesystem::path copy = Folder() / std::filesystem::path(file).filename();
            std::filesystem::copy_file(test::SignatureData() / file, copy);
            ::chmod(copy.c_str(), 0644);
        }
        ::setenv("BRAVIK_KEYS_DIR", Folder().c_str(), 1);
    }
    ~CMachineKeys() { ::unsetenv("BRAVIK_KEYS_DIR"); }
    std::filesystem::path Folder() const { return m_dir.path() / "keys"; }

private:
    test::TempDir m_dir;
};

bool Has(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = test::Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The text after `prefix` on the line of `text` that starts with it; empty when none does.
std::string LineAfter(const std::string& text, const std::string& prefix) {
    for (const std::string& line : test::Lines(text))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
}

// One table through verify and download: every case of the signed table, and signed files that
// download refuses for another reason (findings, no data, another pin) or sends on its pin. verify
// says download's reason in download's words, and exits 0 only where download sends the file.
TEST(CliSignature, VerifyGivesTheAnswerDownloadGives) {
    SKIP_UNLESS_ROOT();
    const CMachineKeys keys({"keys/maker.pem", "keys/not-p256.pem"});
    const test::SignatureTable table = test::SignatureCases();
    struct Row {
        std::string Name;
        SignatureCase File;
        std::string Pin;     // --expect-checksum; empty: none
        std::string Reason;  // a part of the refusal's reason; empty: sent
    };
    std::vector<Row> rows;
    for (const SignatureCase& c : table.Cases)
        rows.push_back({c.Name, c, "", c.Refused ? ": " + c.Signature + "; nothing was sent" : ""});
    const SignatureCase valid = table.Cases[0];
    ASSERT_FALSE(valid.Refused);
    auto signedFile = [](const std::string& hex) {
        return SignatureCase{hex, hex, hex + ".sig", "valid maker", false};
    };
    rows.push_back({"signed, with findings", signedFile("findings.hex"), "", " has findings"});
    rows.push_back({"signed, storing no data", signedFile("nodata.hex"), "", "no data"});
    rows.push_back({"signed, another checksum pinned", valid, "0000", "not the expected 0000"});
    rows.push_back({"signed, its checksum pinned", valid, "BF12", ""});

    test::CSimulatedMachine machine(test::Targets(1));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        test::TempDir dir;
        const std::string hex = row.File.Lay(dir);
        std::vector<std::string> pin;
        if (!row.Pin.empty()) pin = {"--expect-checksum", row.Pin};
        const bool sent = row.Reason.empty();

        std::vector<std::string> verifyArgs{"verify", hex};
        verifyArgs.insert(verifyArgs.end(), pin.begin(), pin.end());
        test::CCliProcess verify(verifyArgs);
        EXPECT_EQ(verify.Wait(), sent ? EXIT_OK : EXIT_FINDINGS) << verify.Err();
        const std::string out = verify.Out();
        EXPECT_TRUE(Has(out, "signature: " + row.File.Signature)) << out;
        EXPECT_EQ(Has(out, "key: " + table.MakerKey), row.File.Signature == "valid maker") << out;
        EXPECT_TRUE(Has(out, "trusted key: maker (" + table.MakerKey + ")")) << out;
        EXPECT_TRUE(Has(out, "key problem: " + (keys.Folder() / "not-p256.pem").string() +
                                 ": not a P-256 public key"))
            << out;
        const std::string refusal = LineAfter(out, "refused: ");
        if (sent)
            EXPECT_TRUE(Has(out, hex + ": would be sent")) << out;
        else
            EXPECT_NE(refusal.find(row.Reason), std::string::npos) << out;

        const std::string log = dir.Write("flash.jsonl", "");
        std::vector<std::string> downloadArgs{"download", hex, "--log", log};
        downloadArgs.insert(downloadArgs.end(), pin.begin(), pin.end());
        test::CCliProcess download(downloadArgs);
        EXPECT_EQ(download.Wait(), sent ? EXIT_OK : EXIT_FINDINGS) << download.Err();
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        if (sent) {
            EXPECT_TRUE(machine.NextTransfer().second.Complete);
            EXPECT_EQ(records[0]["result"], "success");
            EXPECT_EQ(records[0]["key"], table.MakerKey);
        } else {
            EXPECT_FALSE(machine.Tree().WaitForTransfer(100ms)) << "nothing is sent";
            EXPECT_TRUE(Has(download.Err(), "bravik-cli: " + refusal)) << download.Err();
            EXPECT_EQ(records[0]["result"], "refused");
            EXPECT_NE(records[0]["reason"].get<std::string>().find(row.Reason), std::string::npos);
        }
        EXPECT_EQ(records[0]["signature"], row.File.Signature);
    }
}

TEST(CliSignature, VerifyJsonCarriesTheSameAnswer) {
    SKIP_UNLESS_ROOT();
    const CMachineKeys keys({"keys/maker.pem"});
    const test::SignatureTable table = test::SignatureCases();
    const SignatureCase& valid = table.Cases[0];
    const SignatureCase& tampered = table.Cases[2];
    ASSERT_TRUE(tampered.Refused && !valid.Refused);
    test::TempDir dir;
    test::CCliProcess refused({"verify", "--json", tampered.Lay(dir, "tampered")});
    EXPECT_EQ(refused.Wait(), EXIT_FINDINGS) << refused.Err();
    const nlohmann::json result = nlohmann::json::parse(refused.Out());
    EXPECT_EQ(result["file"], dir.File("tampered.hex"));
    EXPECT_EQ(result["signature"], tampered.Signature);
    EXPECT_EQ(result["refused"], true);
    EXPECT_EQ(result["reason"],
              dir.File("tampered.hex") + ": " + tampered.Signature + "; nothing was sent");
    EXPECT_FALSE(result.contains("key"));
    EXPECT_EQ(result["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(result["keys"], nlohmann::json::array({"maker"}));
    EXPECT_EQ(result["key_fingerprints"], nlohmann::json::array({table.MakerKey}));
    EXPECT_EQ(result["key_problems"], nlohmann::json::array());
    EXPECT_EQ(result["key_folders"].back()["path"], keys.Folder().string());

    test::CCliProcess sent({"verify", "--json", valid.Lay(dir, "valid")});
    EXPECT_EQ(sent.Wait(), EXIT_OK) << sent.Err();
    const nlohmann::json valued = nlohmann::json::parse(sent.Out());
    EXPECT_EQ(valued["key"], table.MakerKey);
    EXPECT_EQ(valued["refused"], false);
    EXPECT_FALSE(valued.contains("reason"));
}

// No key file at all: nothing is checked, every file is sent, and the front end says so rather
// than calling a signed file unsigned; the record keeps "unsigned".
TEST(CliSignature, WhereNoKeyFileLiesNothingIsChecked) {
    SKIP_UNLESS_ROOT();
    const CMachineKeys keys({});
    test::CSimulatedMachine machine(test::Targets(1));
    const SignatureCase tampered = test::SignatureCases().Cases[2];
    test::TempDir dir;
    const std::string hex = tampered.Lay(dir);
    test::CCliProcess verify({"verify", hex});
    EXPECT_EQ(verify.Wait(), EXIT_OK) << verify.Err();
    EXPECT_TRUE(Has(verify.Out(), std::string("signature: ") + SIGNATURE_NOT_CHECKED))
        << verify.Out();
    EXPECT_TRUE(Has(verify.Out(), hex + ": would be sent")) << verify.Out();

    const std::string log = dir.Write("flash.jsonl", "");
    test::CCliProcess download({"download", hex, "--log", log});
    EXPECT_EQ(download.Wait(), EXIT_OK) << download.Err();
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["signature"], "unsigned");
}

// A keys folder whose key files are all unusable (a damaged key, and a FIFO named like a key,
// which must not stop a reading) refuses every file with the problems as its reason, exit 6 and
// a refusal record; --allow-unsigned still sends it, recorded forced. Commands that only read a
// file answer at once.
TEST(CliSignature, UnusableKeysRefuseEveryFile) {
    SKIP_UNLESS_ROOT();
    const CMachineKeys keys({});
    {
        const std::string maker = [] {
            std::ifstream in(test::SignatureData() / "keys" / "maker.pem");
            return std::string(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }();
        std::ofstream(keys.Folder() / "maker.pem") << maker.substr(0, maker.size() / 2);
        ::chmod((keys.Folder() / "maker.pem").c_str(), 0644);
        ASSERT_EQ(::mkfifo((keys.Folder() / "pipe.pem").c_str(), 0644), 0);
    }
    test::CSimulatedMachine machine(test::Targets(1));
    const SignatureCase valid = test::SignatureCases().Cases[0];
    test::TempDir dir;
    const std::string hex = valid.Lay(dir);
    const std::string problems = (keys.Folder() / "maker.pem").string() +
                                 ": not a PEM public key; " +
                                 (keys.Folder() / "pipe.pem").string() + ": not a regular file";
    const std::string reason =
        hex + ": no trusted key can be used (" + problems + "); nothing was sent";

    test::CCliProcess checksum({"checksum", hex});
    EXPECT_EQ(checksum.Wait(10s), EXIT_OK) << checksum.Err();
    test::CCliProcess verify({"verify", hex});
    EXPECT_EQ(verify.Wait(10s), EXIT_FINDINGS) << verify.Err();
    EXPECT_TRUE(Has(verify.Out(), "signature: no usable key")) << verify.Out();
    EXPECT_TRUE(Has(verify.Out(), "refused: " + reason + " (--allow-unsigned sends it anyway)"))
        << verify.Out();

    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "--allow-unsigned" : "refused");
        const std::string log = dir.Write(allow ? "allowed.jsonl" : "refused.jsonl", "");
        std::vector<std::string> args{"download", hex, "--log", log};
        if (allow) args.push_back("--allow-unsigned");
        test::CCliProcess download(args);
        EXPECT_EQ(download.Wait(), allow ? EXIT_OK : EXIT_FINDINGS) << download.Err();
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["signature"], "no usable key");
        if (allow) {
            EXPECT_TRUE(machine.NextTransfer().second.Complete);
            EXPECT_EQ(records[0]["result"], "success");
            EXPECT_EQ(records[0]["forced"], true);
        } else {
            EXPECT_FALSE(machine.Tree().WaitForTransfer(100ms)) << "nothing is sent";
            EXPECT_EQ(records[0]["result"], "refused");
            EXPECT_EQ(records[0]["reason"], reason);
        }
    }
}

}  // namespace
}  // namespace bravik::cli
