// What Download does with the file the box names: start, load it first, or refuse.
#include "ui/named_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/run_support.h"

namespace bravik {
namespace {

TEST(BeforeRun, TheBoxDecides) {
    test::TempDir dir;
    test::CFakeHidPlatform platform;
    CDownloader fresh(platform);
    CDownloader loaded(platform);
    const std::string a = dir.Write("a.hex", test::SAMPLE_HEX);
    ASSERT_TRUE(loaded.LoadHexFile(a));

    struct Case {
        const char* what;
        const CDownloader& downloader;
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
        EXPECT_EQ(BeforeRun(c.named, c.downloader, c.saved), c.expected) << c.what;
}

TEST(LoadedPath, OnlyACompletedLoadChangesIt) {
    test::TempDir dir;
    test::CFakeHidPlatform platform;
    CDownloader downloader(platform);
    EXPECT_EQ(downloader.GetLoadedPath(), "");
    const std::string a = dir.Write("a.hex", test::SAMPLE_HEX);
    ASSERT_TRUE(downloader.LoadHexFile(a));
    EXPECT_EQ(downloader.GetLoadedPath(), a);
    EXPECT_FALSE(downloader.LoadHexFile(dir.File("missing.hex")));
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":10000000000102\n")),
                 std::exception);
    EXPECT_EQ(downloader.GetLoadedPath(), a);
}

}  // namespace
}  // namespace bravik
