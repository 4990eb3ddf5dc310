// The decision of Download about the named file.
#include "ui/named_file.h"

namespace bravik {

EBeforeRun BeforeRun(const std::string& namedPath, const CDownloader& downloader,
                     const std::string& savedPath) {
    if (namedPath.empty())
        return downloader.IsFileLoaded() ? EBeforeRun::RefuseNoFile : EBeforeRun::Start;
    if (downloader.IsFileLoaded() && namedPath == downloader.GetLoadedPath())
        return EBeforeRun::Start;
    if (!savedPath.empty() && namedPath == savedPath) return EBeforeRun::Start;
    return EBeforeRun::LoadNamedFile;
}

}  // namespace bravik
