// Messages of the image subsystem's exceptions.
#include "image/errors.h"

namespace bravik {

CFileError::CFileError(std::string path, std::error_code reason)
    : std::runtime_error(path + ": " + reason.message()), m_path(std::move(path)), m_reason(reason) {}

CHexFormatError::CHexFormatError(std::string path, std::size_t lineNumber,
                                 std::size_t dataByteIndex)
    : std::runtime_error(path + ":" + std::to_string(lineNumber) + ": data byte " + std::to_string(dataByteIndex) +
                         " is missing: the record ends too early"),
      m_path(std::move(path)),
      m_lineNumber(lineNumber),
      m_dataByteIndex(dataByteIndex) {}

}  // namespace bravik
