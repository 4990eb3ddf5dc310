// Signed firmware as bravik-cli answers it, between real processes: verify over the shared table
// with the table's keys in the user's keys folder (and with none), and download over a simulated
// device refusing a bad signature, sending it with --allow-unsigned, and sending a valid one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using test::SignatureCase;

BRAVIK_ISOLATE_FLASH_LOG();

// XDG_CONFIG_HOME pointed at a scratch folder for the test; with `keys`, holding a copy of the
// table's keys/ as bravik/keys.
class CUserKeys {
public:
    explicit CUserKeys(bool keys) {
        if (const char* before = ::getenv("XDG_CONFIG_HOME")) m_before = before;
        if (keys) test::CopyTableKeys(Folder());
        ::setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    }
    ~CUserKeys() {
        if (m_before)
            ::setenv("XDG_CONFIG_HOME", m_before->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path Folder() const { return m_dir.path() / "bravik" / "keys"; }

private:
    test::TempDir m_dir;
    std::optional<std::string> m_before;
};

bool Has(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = test::Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CliSignature, VerifySaysWhatEveryCaseOfTheTableIsWorth) {
    const test::SignatureTable table = test::SignatureCases();
    for (const bool trusted : {true, false}) {
        const CUserKeys keys(trusted);
        for (const SignatureCase& c : table.Cases) {
            SCOPED_TRACE(c.Name + (trusted ? " (keys trusted)" : " (no key)"));
            test::TempDir dir;
            const std::string hex = c.Lay(dir);
            test::CCliProcess run({"verify", hex});
            const bool refused = trusted && c.Refused;
            EXPECT_EQ(run.Wait(), refused ? EXIT_FINDINGS : EXIT_OK) << run.Err();
            const std::string out = run.Out();
            EXPECT_TRUE(Has(out, "signature: " + (trusted ? c.Signature : "unsigned"))) << out;
            EXPECT_TRUE(
                Has(out, "key folder: " + keys.Folder().string() + (trusted ? "" : " (absent)")))
                << out;
            EXPECT_EQ(Has(out, "trusted key: maker"), trusted) << out;
            for (const std::string& problem : table.Problems) {
                const std::string line = "key problem: " + (keys.Folder() / problem).string() +
                                         ": not a P-256 public key";
                EXPECT_EQ(Has(out, line), trusted) << out;
            }
            EXPECT_TRUE(Has(out, refused ? hex + ": refused: " + c.Signature +
                                               " (download --allow-unsigned sends it anyway)"
                                         : hex + ": would be sent" +
                                               (trusted ? "" : " (no key is trusted here)")))
                << out;
            EXPECT_EQ(run.Err(), "");
        }
    }
}

TEST(CliSignature, VerifyJsonCarriesTheSameAnswer) {
    const CUserKeys keys(true);
    test::TempDir dir;
    const SignatureCase tampered = test::SignatureCases().Cases[2];
    ASSERT_TRUE(tampered.Refused);
    test::CCliProcess run({"verify", "--json", tampered.Lay(dir)});
    EXPECT_EQ(run.Wait(), EXIT_FINDINGS) << run.Err();
    const nlohmann::json result = nlohmann::json::parse(run.Out());
    EXPECT_EQ(result["file"], dir.File("firmware.hex"));
    EXPECT_EQ(result["signature"], tampered.Signature);
    EXPECT_EQ(result["refused"], true);
    EXPECT_EQ(result["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(result["keys"], nlohmann::json::array({"maker"}));
    ASSERT_EQ(result["key_problems"].size(), 1u);
    const nlohmann::json& last = result["key_folders"].back();
    EXPECT_EQ(last["path"], keys.Folder().string());
    EXPECT_EQ(last["present"], true);
}

// A refused signature stops download before any device is opened; --allow-unsigned sends it,
// recorded as forced with what the signature said; a valid one is sent without a word.
TEST(CliSignature, DownloadRefusesABadSignatureUnlessAllowedAndSendsAValidOne) {
    const CUserKeys keys(true);
    test::CSimulatedMachine machine(test::Targets(1));
    const std::vector<SignatureCase> cases = test::SignatureCases().Cases;
    const SignatureCase& valid = cases[0];
    const SignatureCase& tampered = cases[2];
    ASSERT_TRUE(!valid.Refused && tampered.Refused);
    test::TempDir dir;
    const std::string bad = tampered.Lay(dir, "bad");
    const std::string good = valid.Lay(dir, "good");

    const struct {
        const char* Name;
        std::string Hex;
        bool AllowUnsigned;
        bool Sent;
        std::string Signature;
    } rows[] = {
        {"refused", bad, false, false, tampered.Signature},
        {"allowed", bad, true, true, tampered.Signature},
        {"valid", good, false, true, valid.Signature},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string log = dir.Write(std::string(row.Name) + ".jsonl", "");
        std::vector<std::string> args{"download", row.Hex, "--log", log};
        if (row.AllowUnsigned) args.push_back("--allow-unsigned");
        test::CCliProcess run(args);
        EXPECT_EQ(run.Wait(), row.Sent ? EXIT_OK : EXIT_FINDINGS) << run.Err();
        // The key the folder holds but does not trust is said, as verify says it.
        for (const std::string& problem : test::SignatureCases().Problems)
            EXPECT_TRUE(Has(run.Err(), "bravik-cli: warning: key problem: " +
                                           (keys.Folder() / problem).string() +
                                           ": not a P-256 public key"))
                << run.Err();
        if (row.Sent) {
            EXPECT_TRUE(machine.NextTransfer().second.Complete);
        } else {
            EXPECT_FALSE(machine.Tree().WaitForTransfer(200ms)) << "nothing is sent";
            EXPECT_NE(run.Err().find("bravik-cli: " + row.Hex + ": " + row.Signature +
                                     "; nothing was sent (--allow-unsigned sends it anyway)"),
                      std::string::npos)
                << run.Err();
        }
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["result"], row.Sent ? "success" : "refused");
        EXPECT_EQ(records[0]["signature"], row.Signature);
        EXPECT_EQ(records[0].value("forced", false), row.AllowUnsigned);
    }
}

}  // namespace
}  // namespace bravik::cli
