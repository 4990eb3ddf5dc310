// Raw image writer: write beside the target, flush to disk, then put it in the target's place.
#include "image/bin_writer.h"

#include <filesystem>

#include "encoding/utf8_path.h"
#include "image/errors.h"
#include "image/pending_file.h"

namespace bravik {

void WriteBinFile(const std::string& path, const FirmwareImage& image) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::file_status status = fs::status(PathFromUtf8(path), ignored);
    if (fs::exists(status)) {
        if (fs::is_directory(status))
            throw CFileOpenError(path, std::make_error_code(std::errc::is_a_directory));
        // Renaming over a FIFO or a device node (/dev/null run as root) would destroy it.
        if (!fs::is_regular_file(status)) throw CFileOpenError(path, ImageErrc::not_a_regular_file);
        // A read-only file stays as it is, even for an administrator.
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
            throw CFileOpenError(path, std::make_error_code(std::errc::permission_denied));
    }

    CPendingFile pending(path);  // removed again unless committed
    if (std::error_code error = pending.Open(); error) throw CFileOpenError(path, error);
    if (std::error_code error = pending.Write(image.data(), image.size()); error)
        throw CFileError(path, error);
    if (std::error_code error = pending.Commit(); error) throw CFileError(path, error);
}

}  // namespace bravik
