// Loading a HEX file for a command, with every failure reported on `err`.
#pragma once

#include <iosfwd>
#include <string>

namespace bravik {
class CDownloader;
}

namespace bravik::cli {

// Returns EXIT_OK, EXIT_FILE (cannot open or read) or EXIT_FORMAT (a record ends too early).
int LoadOrReport(CDownloader& downloader, const std::string& hexPath, std::ostream& err);

}  // namespace bravik::cli
