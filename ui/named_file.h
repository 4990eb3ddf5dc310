// What Download does with the file the window names: the window sends what it shows, as the file
// was when it was loaded. Written once for both windows.
#pragma once

#include <string>

#include "flash/loaded_firmware.h"

namespace bravik {

enum class EBeforeRun {
    Start,          // the box names the file the image came from: start the run as it is
    LoadNamedFile,  // the box names another file: load it first, as the file commands load, and
                    // start the run only when that load completed
    RefuseNoFile,  // the box names no file while an image is loaded: show MSG_NO_FILE, send nothing
    ReloadChangedFile,  // the box names the loaded file, which changed on disk since it was
                        // loaded: load it again as the file commands load (checksum, findings)
                        // and send nothing; the next Download sends what was shown
};

// `namedPath`: the file-name box's text after the data exchange. `savedPath`: the file the save
// command last wrote this very image to (empty when none, or when a load has replaced the image
// since); naming it sends the image as it is. Paths are compared as absolute, normal paths, so
// that "./a.hex" names the loaded "/work/a.hex". An empty box with nothing loaded starts the
// run, which refuses by itself. When the box names the loaded file, that file is examined again
// (CLoadedFirmware::HasChangedOnDisk, which may read it whole).
EBeforeRun BeforeRun(const std::string& namedPath, const flash::CLoadedFirmware& loaded,
                     const std::string& savedPath);

}  // namespace bravik
