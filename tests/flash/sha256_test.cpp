// SHA-256 from the platform's crypto (libcrypto here, CNG under Wine): known digests, and the
// same digest however the bytes are fed.
#include "flash/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace bravik::flash {
namespace {

std::string Hex(std::string_view bytes) {
    return Sha256Hex(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

TEST(Sha256, GivesTheKnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks: the padding spills into a second one.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(Hex(c.input), c.digest);
        EXPECT_TRUE(IsSha256Hex(Hex(c.input)));
    }
}

TEST(Sha256, FedInPiecesGivesTheDigestOfTheWhole) {
    const std::string whole(1000000, 'a');
    CSha256 hash;
    // Uneven pieces that cross the 64-byte blocks anywhere, and an empty one.
    std::size_t at = 0;
    for (std::size_t piece = 0; at < whole.size(); piece = (piece * 7 + 13) % 4099) {
        const std::size_t take = std::min(piece, whole.size() - at);
        hash.Update(std::string_view(whole).substr(at, take));
        at += take;
    }
    EXPECT_EQ(hash.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, TakesOnlyLowerCaseDigitsOfTheRightLength) {
    const std::string good(64, 'a');
    EXPECT_TRUE(IsSha256Hex(good));
    EXPECT_FALSE(IsSha256Hex(std::string(64, 'A')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(65, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace bravik::flash
