// Messages of the image subsystem's exceptions.
#include "image/errors.h"

namespace bravik {
namespace {

class CImageCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "bravik image"; }
    std::string message(int error) const override {
        switch (static_cast<ImageErrc>(error)) {
            case ImageErrc::not_a_regular_file:
                return "Not a regular file (a device, pipe or socket is never replaced)";
            case ImageErrc::is_a_device:
                return "Is a device, not a file";
            case ImageErrc::not_a_regular_input:
                return "Not a regular file (a pipe, device or socket is not read here)";
        }
        return "Unknown error";
    }
};

}  // namespace

std::error_code make_error_code(ImageErrc error) {
    static const CImageCategory category;
    return {static_cast<int>(error), category};
}

CFileError::CFileError(std::string path, std::error_code reason)
    : std::runtime_error(path + ": " + reason.message()),
      m_path(std::move(path)),
      m_reason(reason) {}

CHexFormatError::CHexFormatError(std::string path, std::size_t lineNumber,
                                 std::size_t dataByteIndex)
    : std::runtime_error(path + ":" + std::to_string(lineNumber) + ": data byte " +
                         std::to_string(dataByteIndex) + " is missing: the record ends too early"),
      m_path(std::move(path)),
      m_lineNumber(lineNumber),
      m_dataByteIndex(dataByteIndex) {}

}  // namespace bravik
