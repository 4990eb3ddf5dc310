// Intel HEX reader: the subset the device's firmware files use.
// Data records (type 00) with 16-bit addresses are stored; the first record of any other type ends
// the reading; record checksums are never read; bytes at addresses 0x4000 and up are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "image/firmware_image.h"
#include "image/hex_diagnosis.h"
#include "image/hex_input.h"

namespace bravik {

// Value of one hexadecimal digit, either case; any other character (end of line included) is 0.
std::uint8_t HexDigitValue(char c);

// The byte whose two digits start at position k of `line` (high digit first).
// At k + 1 == line.size() the missing low digit reads as 0.
// Throws std::invalid_argument when k >= line.size().
std::uint8_t HexByteAt(std::string_view line, std::size_t k);

// Reads the file at `path` (its name in UTF-8, as every layer keeps names) into a fresh erased
// image and returns it.
// Lines end at LF (a CR just before it is dropped), a Ctrl-Z byte ends the input, lines have no
// length limit and are read in blocks in constant memory.
// Throws CFileOpenError when the file cannot be opened or is a folder or a device (see
// OpenHexInput: a FIFO is read once a writer comes), CFileError on a read error, and
// CHexFormatError when a data byte inside the image lies past the end of its line.
// With `diagnosis`, the same pass also finds what the reading ignored or could not trust (see
// hex_diagnosis.h), scanning on to the end of the file without changing the image; it is written
// only when the reading completes. The image is the same with or without it.
// `kind`: what the open takes (see OpenHexInput); EHexInput::RegularFile never waits on a FIFO.
// With `onBytes`, every byte of the file is handed to it in order, block by block, and the reading
// goes on to the end of the file (what a fingerprint of the file as read needs: a pipe is read
// only once).
FirmwareImage ReadHexFile(const std::string& path, HexDiagnosis* diagnosis = nullptr,
                          EHexInput kind = EHexInput::Stream,
                          const std::function<void(std::string_view)>& onBytes = {});

}  // namespace bravik
