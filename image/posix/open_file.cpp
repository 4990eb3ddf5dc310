// Opening for reading on POSIX: the name's bytes are the file's name.
#include "image/open_file.h"

namespace bravik {

std::FILE* OpenFileForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace bravik
