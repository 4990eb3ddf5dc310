// What a HEX file may be on POSIX: a FIFO or a pipe is read once, whichever of reader and
// writer comes first; a device is refused before a byte is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "image/errors.h"
#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

const std::string HEX = ":0400000001020304F2\n:00000001FF\n";

void ExpectTheHexImage(const FirmwareImage& image) {
    EXPECT_EQ(image[0], 0x01);
    EXPECT_EQ(image[3], 0x04);
    EXPECT_EQ(image[4], ERASED_BYTE);
}

// Writes `content` into the FIFO at `path` from a thread of its own (its open waits for a reader).
std::thread WriteFifo(const std::string& path, const std::string& content,
                      std::chrono::milliseconds delay) {
    return std::thread([=] {
        std::this_thread::sleep_for(delay);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(fd);
    });
}

TEST(HexInput, AFifoIsReadWhenItsWriterComesBeforeOrAfter) {
    // The writer late (the reader waits for it), and at once (it may write and leave while the
    // reader is still looking at what the path is).
    for (const auto delay : {300ms, 0ms}) {
        TempDir dir;
        const std::string fifo = dir.File("f.hex");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer = WriteFifo(fifo, HEX, delay);
        HexDiagnosis diagnosis;
        ExpectTheHexImage(ReadHexFile(fifo, &diagnosis));
        EXPECT_TRUE(diagnosis.IsClean());
        writer.join();
    }
}

TEST(HexInput, APipeIsReadAlsoAfterItsWriterLeft) {
    for (const std::string& content : {HEX, std::string()}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(ends[1]);  // gone before the reading starts: an empty pipe must not hang
        const FirmwareImage image = ReadHexFile("/dev/fd/" + std::to_string(ends[0]));
        ::close(ends[0]);
        if (content.empty())
            EXPECT_EQ(ImageChecksum(image), 0xC000) << "nothing read: erased";
        else
            ExpectTheHexImage(image);
    }
}

TEST(HexInput, ADeviceIsRefusedBeforeAnyRead) {
    // /dev/zero would be read for ever; /dev/null is no file either.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        try {
            ReadHexFile(device);
            ADD_FAILURE() << device << " was read";
        } catch (const CFileOpenError& error) {
            EXPECT_EQ(error.reason(), make_error_code(ImageErrc::is_a_device)) << device;
            EXPECT_EQ(error.path(), device);
        }
    }
}

// Where only a regular file is read (the station's checks), a FIFO nobody writes to is refused
// at once instead of waited for (a hang here is the fault); a regular file reads as ever.
TEST(HexInput, RegularFileOnlyRefusesAFifoWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("f.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        ReadHexFile(fifo, nullptr, EHexInput::RegularFile);
        ADD_FAILURE() << "the FIFO was read";
    } catch (const CFileOpenError& error) {
        EXPECT_EQ(error.reason(), make_error_code(ImageErrc::not_a_regular_input));
        EXPECT_EQ(error.path(), fifo);
    }
    ExpectTheHexImage(ReadHexFile(dir.Write("a.hex", HEX), nullptr, EHexInput::RegularFile));
}

// A read that fails after the open is a CFileError with the system's reason, not an open error:
// /proc/self/mem opens as a regular file for any user, root included, and its read at address 0
// fails with EIO, as that page is never mapped.
TEST(HexInput, AFailedReadIsAFileErrorWithTheReason) {
    const std::string path = "/proc/self/mem";
    try {
        ReadHexFile(path);
        ADD_FAILURE() << path << " was read";
    } catch (const CFileOpenError& error) {
        ADD_FAILURE() << "refused at the open: " << error.what();
    } catch (const CFileError& error) {
        EXPECT_EQ(error.reason(), std::errc::io_error);
        EXPECT_EQ(error.path(), path);
    }
}

}  // namespace
}  // namespace bravik
