// The fingerprints a loaded firmware keeps, compared with sha256sum run as a process: the file's
// as read (also from a pipe, which gives its bytes once) and the image's as its raw bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "flash/loaded_firmware.h"
#include "flash/sha256.h"
#include "image/bin_writer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace bravik::flash {
namespace {

// sha256sum's digest of `file` (its first field).
std::string Sha256Sum(const test::TempDir& dir, const std::string& file) {
    const std::string out = dir.File("sha256sum.out");
    test::ChildSetup setup;
    setup.Out = test::Stream::File;
    setup.OutFile = out;
    test::CChildProcess run("/usr/bin/sha256sum", {file}, setup);
    EXPECT_EQ(run.Wait().ExitCode(), 0);
    return test::ReadAll(out).substr(0, flash::SHA256_HEX_DIGITS);
}

TEST(Sha256File, TheFileAndTheImageHashAsSha256sumSays) {
    test::TempDir dir;
    // Past the end record and a Ctrl-Z: the image ignores it, the file's fingerprint does not.
    // Long enough to take several of the reader's blocks.
    std::string hex = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n\x1A";
    while (hex.size() < 300000) hex += "trailing text the reading ignores\r\n";
    const std::string path = dir.Write("f.hex", hex);
    const std::optional<CLoadedFirmware> firmware = CLoadedFirmware::Read(path);
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->GetFileSha256(), Sha256Sum(dir, path));

    const std::string bin = dir.File("f.bin");
    WriteBinFile(bin, firmware->GetImage());
    EXPECT_EQ(firmware->GetImageSha256(), Sha256Sum(dir, bin));

    // From a FIFO, read once: the same fingerprint.
    const std::string fifo = dir.File("f.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << hex; });
    const std::optional<CLoadedFirmware> piped = CLoadedFirmware::Read(fifo);
    writer.join();
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped->GetFileSha256(), firmware->GetFileSha256());
}

}  // namespace
}  // namespace bravik::flash
