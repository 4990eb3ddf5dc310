// What Download does with the file the box names: start, load it first, load it again, or
// refuse; and how a rewrite of the loaded file is seen.
#include "ui/named_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "image/hex_reader.h"
#include "support/temp_dir.h"
#include "ui/run_support.h"

namespace bravik {
namespace {

TEST(BeforeRun, TheBoxDecides) {
    test::TempDir dir;
    const flash::CLoadedFirmware fresh;
    const std::string a = dir.Write("a.hex", test::SAMPLE_HEX);
    const std::optional<flash::CLoadedFirmware> read = flash::CLoadedFirmware::Read(a);
    ASSERT_TRUE(read);
    const flash::CLoadedFirmware& loaded = *read;

    struct Case {
        const char* what;
        const flash::CLoadedFirmware& loaded;
        std::string named, saved;
        EBeforeRun expected;
    };
    const Case cases[] = {
        {"nothing named, nothing loaded: the run refuses by itself", fresh, "", "",
         EBeforeRun::Start},
        {"nothing named, an image loaded", loaded, "", "", EBeforeRun::RefuseNoFile},
        {"the loaded file", loaded, a, "", EBeforeRun::Start},
        {"the loaded file by another spelling", loaded, dir.File("sub") + "/../a.hex", "",
         EBeforeRun::Start},
        {"another file", loaded, dir.File("b.hex"), "", EBeforeRun::LoadNamedFile},
        {"a name typed before any load", fresh, "typed.hex", "", EBeforeRun::LoadNamedFile},
        {"the file the image was saved to", loaded, dir.File("out.bin"), dir.File("out.bin"),
         EBeforeRun::Start},
        {"another file than the saved one", loaded, dir.File("b.hex"), dir.File("out.bin"),
         EBeforeRun::LoadNamedFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BeforeRun(c.named, c.loaded, c.saved), c.expected) << c.what;

    // Rewritten since the load: loaded again first. The saved image is what its file holds.
    dir.Write("a.hex", ":0100000000FF\n:00000001FF\n");
    EXPECT_EQ(BeforeRun(a, loaded, ""), EBeforeRun::ReloadChangedFile);
    EXPECT_EQ(BeforeRun(a, loaded, a), EBeforeRun::Start);
}

// Each way a file can differ from what was loaded, with the stamp taken before that load.
TEST(LoadedFile, ARewriteIsSeenBySizeTimeOrContent) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string a = dir.Write("a.hex", test::SAMPLE_HEX);
    const SFileStamp stamp = StampFile(a);
    ASSERT_TRUE(stamp.bKnown && stamp.bRegular);
    HexDiagnosis diagnosis;
    const FirmwareImage image = ReadHexFile(a, &diagnosis);
    const auto changed = [&] { return HasFileChanged(a, stamp, image, diagnosis); };
    EXPECT_FALSE(changed()) << "as loaded";

    fs::last_write_time(a, stamp.modified + std::chrono::seconds(1));
    EXPECT_TRUE(changed()) << "touched: the time alone";
    fs::last_write_time(a, stamp.modified);
    EXPECT_FALSE(changed());

    // One digit other (the data byte 0x13 becomes 0x14) at the same size and time: only the
    // content tells.
    std::string rewritten = test::SAMPLE_HEX;
    rewritten.replace(rewritten.find("13A6"), 2, "14");
    dir.Write("a.hex", rewritten);
    fs::last_write_time(a, stamp.modified);
    ASSERT_EQ(StampFile(a), stamp);
    EXPECT_TRUE(changed()) << "content";

    dir.Write("a.hex", std::string(test::SAMPLE_HEX) + "\n");
    fs::last_write_time(a, stamp.modified);
    EXPECT_TRUE(changed()) << "size";

    fs::remove(a);
    EXPECT_TRUE(changed()) << "gone";
}

}  // namespace
}  // namespace bravik
