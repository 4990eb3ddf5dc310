// A raw image write that fails part-way must leave the old file whole (POSIX: the failure is
// provoked with the file size limit, which fails a write as a full disk would).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "image/bin_writer.h"
#include "image/errors.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::ReadAll;
using test::TempDir;

// Lowers the file size limit for its lifetime; SIGXFSZ is ignored so the write just fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(WriteBinFile, FailedWriteKeepsTheOldFileWhole) {
    TempDir dir;
    const std::string out = dir.Write("out.bin", "previous image");
    FirmwareImage image;
    image.fill(ERASED_BYTE);
    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(WriteBinFile(out, image), CFileError);
    }
    EXPECT_EQ(ReadAll(out), "previous image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the pending file must be removed";
}

}  // namespace
}  // namespace bravik
