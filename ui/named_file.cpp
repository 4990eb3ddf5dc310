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

EBeforeRun BeforeRun(const std::string& namedPath, const CDownloader& downloader,
                     const std::string& savedPath, const SFileStamp& loadedStamp) {
    if (namedPath.empty())
        return downloader.IsFileLoaded() ? EBeforeRun::RefuseNoFile : EBeforeRun::Start;
    const std::filesystem::path named = Normal(namedPath);
    // First: an image saved over the file it came from is what that file now holds.
    if (!savedPath.empty() && named == Normal(savedPath)) return EBeforeRun::Start;
    if (downloader.IsFileLoaded() && named == Normal(downloader.GetLoadedPath())) {
        return HasFileChanged(downloader.GetLoadedPath(), loadedStamp, downloader.GetImage(),
                              downloader.GetDiagnosis())
                   ? EBeforeRun::ReloadChangedFile
                   : EBeforeRun::Start;
    }
    return EBeforeRun::LoadNamedFile;
}

}  // namespace bravik
