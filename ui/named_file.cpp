// The decision of Download about the named file.
#include "ui/named_file.h"

#include <filesystem>

#include "encoding/utf8_path.h"

namespace bravik {
namespace {

// Two spellings of one file compare equal: relative to the working folder or not, "." and ".."
// steps, either separator on Windows. Links are not followed (the file is the one named).
std::filesystem::path Normal(const std::string& path) {
    const std::filesystem::path named = PathFromUtf8(path);
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(named, ignored);
    return (absolute.empty() ? named : absolute).lexically_normal();
}

}  // namespace

EBeforeRun BeforeRun(const std::string& namedPath, const flash::CLoadedFirmware& loaded,
                     const std::string& savedPath) {
    if (namedPath.empty()) return loaded.IsLoaded() ? EBeforeRun::RefuseNoFile : EBeforeRun::Start;
    const std::filesystem::path named = Normal(namedPath);
    // First: an image saved over the file it came from is what that file now holds.
    if (!savedPath.empty() && named == Normal(savedPath)) return EBeforeRun::Start;
    if (loaded.IsLoaded() && named == Normal(loaded.GetFile()))
        return loaded.HasChangedOnDisk() ? EBeforeRun::ReloadChangedFile : EBeforeRun::Start;
    return EBeforeRun::LoadNamedFile;
}

}  // namespace bravik
