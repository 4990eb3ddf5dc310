// Exceptions of the image subsystem. Front ends turn them into the texts the operator sees.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <system_error>

#include "i18n/marker.h"

namespace bravik {

// Reasons of the image subsystem's own, for CFileError::reason() beside the system's errno values.
enum class ImageErrc {
    not_a_regular_file = 1,   // a device, pipe or socket: never replaced by a raw image
    is_a_device = 2,          // a device given as a file to read: its reading would not end
    not_a_regular_input = 3,  // a pipe, device or socket where only a regular file is read
};
std::error_code make_error_code(ImageErrc error);

// A file that could not be read or written once open: names the file and the system's reason.
class CFileError : public std::runtime_error {
public:
    CFileError(std::string path, std::error_code reason);
    const std::string& path() const { return m_path; }
    std::error_code reason() const { return m_reason; }

private:
    std::string m_path;
    std::error_code m_reason;
};

// A file that could not be opened (or created) at all.
class CFileOpenError : public CFileError {
public:
    using CFileError::CFileError;
};

// An Intel HEX data record that ends before one of its data bytes inside the image. Its message:
// the path, the line, the data byte's index.
inline constexpr const char* HEX_FORMAT_MESSAGE =
    N_("%1:%2: data byte %3 is missing: the record ends too early");
class CHexFormatError : public std::runtime_error {
public:
    CHexFormatError(std::string path, std::size_t lineNumber, std::size_t dataByteIndex);
    const std::string& path() const { return m_path; }
    std::size_t lineNumber() const { return m_lineNumber; }        // counted from 1
    std::size_t dataByteIndex() const { return m_dataByteIndex; }  // counted from 0

private:
    std::string m_path;
    std::size_t m_lineNumber;
    std::size_t m_dataByteIndex;
};

}  // namespace bravik

template <>
struct std::is_error_code_enum<bravik::ImageErrc> : std::true_type {};
