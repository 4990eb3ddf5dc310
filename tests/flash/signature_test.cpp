// Signed firmware through the engine: the table of signatures read with its keys trusted, the
// key files that are never trusted, and the DER signatures' fixed form for CNG and WebCrypto.
#include "flash/signature.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "flash/loaded_firmware.h"
#include "support/check_record.h"
#include "support/signature_cases.h"

namespace bravik::flash {
namespace {

using test::SignatureCase;

using test::TableKeys;

// Keys that fail to parse do not empty the ring: one entry loads and each of the others leaves a
// message in Problems. The messages are matched by position, so the table must list its expected
// fragments in the order the ring reports them.
TEST(SignatureTest, TheTablesKeysTrustMakerAndNameTheOthersProblems) {
    const KeyRing keys = TableKeys();
    ASSERT_EQ(keys.Keys.size(), 1u);
    EXPECT_EQ(keys.Keys[0].Name, "maker");
    const std::vector<std::string> problems = test::SignatureCases().Problems;
    // Asserted rather than expected, because the loop below indexes both lists with the same i.
    ASSERT_EQ(keys.Problems.size(), problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
        EXPECT_NE(keys.Problems[i].find(problems[i]), std::string::npos) << keys.Problems[i];
        EXPECT_NE(keys.Problems[i].find("not a P-256 public key"), std::string::npos);
    }
}

TEST(SignatureTest, EveryCaseOfTheTableIsJudgedRefusedAndRecorded) {
    const KeyRing keys = TableKeys();
    for (const SignatureCase& c : test::SignatureCases().Cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        const std::string path = c.Lay(dir);
        // The ring goes in at reading time, so the verdict is already there before Check runs. A
        // firmware whose signature is refused still loads; only Check turns the verdict into a
        // refusal.
        const auto firmware = CLoadedFirmware::Read(path, nullptr, EHexInput::Stream, &keys);
        ASSERT_TRUE(firmware);
        EXPECT_EQ(firmware->GetSignature().Text(), c.Signature);
        EXPECT_EQ(firmware->GetSignature().Refused(), c.Refused);

        const FlashCheck check = firmware->Check(FlashConsent{});
        // Without any consent the signature must be the sole ground for refusal, so a case whose
        // signature is accepted has to come out as None.
        EXPECT_EQ(check.Refusal, c.Refused ? FlashRefusal::Signature : FlashRefusal::None);
        if (c.Refused) {
            EXPECT_EQ(check.Reason,
                      firmware->GetFile() + ": " + c.Signature + "; nothing was sent");
        }
        // Sent anyway on the operator's word: forced, and the record still says why.
        const FlashCheck anyway = firmware->Check(FlashConsent{false, true});
        // Forced means the consent was needed, not merely given: a case that is not refused stays
        // unforced under the same consent.
        EXPECT_TRUE(anyway.Allowed());
        EXPECT_EQ(anyway.Forced, c.Refused);

        // This passes the first check, made without consent, so a refused case is recorded as
        // "refused" and not as forced.
        const auto records = test::RecordOfCheck(*firmware, check, dir.path() / "flash.jsonl");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["signature"], c.Signature);
        EXPECT_EQ(records[0]["result"], c.Refused ? "refused" : "success");
        // The key that verified it, by fingerprint; no key for a signature none verified.
        if (c.Refused)
            EXPECT_FALSE(records[0].contains("key"));
        else
            EXPECT_EQ(records[0]["key"], test::SignatureCases().MakerKey);
    }
}

// The same files as above, including those refused under the table's keys: with an empty ring no
// signature is judged, so the consent is not needed and Forced stays false.
TEST(SignatureTest, WithNoKeyTrustedEveryCaseIsUnsignedAndSent) {
    const KeyRing none;
    for (const SignatureCase& c : test::SignatureCases().Cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        const auto firmware = CLoadedFirmware::Read(c.Lay(dir), nullptr, EHexInput::Stream, &none);
        ASSERT_TRUE(firmware);
        EXPECT_EQ(firmware->GetSignature().Text(), "unsigned");
        const FlashCheck check = firmware->Check(FlashConsent{});
        EXPECT_TRUE(check.Allowed());
        EXPECT_FALSE(check.Forced);
    }
}

// ParsePublicKey either returns a key and leaves the problem text empty, or returns nothing and
// sets it. An empty Problem in a row therefore stands for success in both checks.
TEST(SignatureTest, AKeyFileThatIsNotAP256PublicKeyIsAProblem) {
    const std::string maker = [] {
        std::ifstream in(test::SignatureData() / "keys" / "maker.pem");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string privateKey = [] {
        std::ifstream in(test::SignatureData() / "maker.key");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const struct {
        const char* Name;
        std::string Pem;
        const char* Problem;  // empty: trusted
    } rows[] = {
        {"the maker's key", maker, ""},
        {"empty", "", "not a PEM public key"},
        {"not PEM", "hello\n", "not a PEM public key"},
        {"a private key", privateKey, "not a PEM public key"},
        {"cut short", maker.substr(0, maker.size() / 2), "not a PEM public key"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string problem;
        const auto key = ParsePublicKey("k", row.Pem, &problem);
        EXPECT_EQ(key.has_value(), *row.Problem == '\0');
        EXPECT_EQ(problem, row.Problem);
        if (key) {
            EXPECT_EQ(key->Name, "k");
            // A SubjectPublicKeyInfo of a P-256 key: a sequence of 89 bytes in all.
            EXPECT_EQ(key->Spki.size(), 91u);
        }
    }
}

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

// The r||s form CNG and WebCrypto verify: the DER integers right-aligned in 32 bytes each.
TEST(SignatureTest, ADerSignatureBecomesRAndSOnlyWhenWellFormed) {
    std::vector<int> r32(32, 0x11), s32(32, 0x22);
    r32[0] = 0x91;  // high bit set: DER needs a sign byte before it
    // Writes the lengths it is given without checking them, so the same helper builds valid and
    // malformed signatures. With a sign byte on r, the body is 2 + 33 + 2 + 32 = 69 bytes; bodies
    // must stay under 128 for the single length byte to hold.
    auto der = [](std::vector<int> r, std::vector<int> s, bool signByteR) {
        std::vector<int> body;
        body.push_back(0x02);
        body.push_back(static_cast<int>(r.size() + (signByteR ? 1 : 0)));
        if (signByteR) body.push_back(0);
        body.insert(body.end(), r.begin(), r.end());
        body.push_back(0x02);
        body.push_back(static_cast<int>(s.size()));
        body.insert(body.end(), s.begin(), s.end());
        std::vector<std::byte> out = {std::byte{0x30}, static_cast<std::byte>(body.size())};
        for (int v : body) out.push_back(static_cast<std::byte>(v));
        return out;
    };
    // The sign byte is dropped on conversion: r starts at offset 0 with its own 0x91, and s
    // follows at offset 32.
    const auto full = RawP256Signature(der(r32, s32, true));
    ASSERT_TRUE(full);
    EXPECT_EQ((*full)[0], std::byte{0x91});
    EXPECT_EQ((*full)[32], std::byte{0x22});

    // A short s (its leading zero byte left out) lands right-aligned.
    const auto shortS = RawP256Signature(der(r32, std::vector<int>(31, 0x22), true));
    ASSERT_TRUE(shortS);
    // The 31 bytes of s fill offsets 33 to 63, leaving offset 32 as the zero padding.
    EXPECT_EQ((*shortS)[32], std::byte{0});
    EXPECT_EQ((*shortS)[33], std::byte{0x22});

    // Each row breaks one rule. Zero r is a well-formed integer but outside the range ECDSA
    // allows, while 0x11 has its high bit clear and so may not have a zero before it. The row
    // starting with 0x31 holds two valid integers of value 1, so only its outer tag is wrong.
    const struct {
        const char* Name;
        std::vector<std::byte> Der;
    } refused[] = {
        {"r without its sign byte (negative)", der(r32, s32, false)},
        {"s of 33 bytes", der(r32, std::vector<int>(33, 0x22), true)},
        {"zero r", der({0}, s32, false)},
        {"a leading zero not needed", der({0, 0x11}, s32, false)},
        {"a byte after the sequence",
         [&] {
             // The sequence's length is already written, so the added byte lies outside it.
             auto d = der(r32, s32, true);
             d.push_back(std::byte{0});
             return d;
         }()},
        {"not a sequence", Bytes({0x31, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01})},
        {"empty", {}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.Name);
        EXPECT_FALSE(RawP256Signature(row.Der));
    }
}

}  // namespace
}  // namespace bravik::flash
