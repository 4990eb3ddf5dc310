// Messages of the image subsystem's exceptions.
#include "image/errors.h"

#include <array>

#include "i18n/fill.h"

namespace bravik {
namespace {

class CImageCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "bravik image"; }
    // Shown beside the system's reasons ("PATH: REASON"), translated where shown.
    std::string message(int error) const override {
        switch (static_cast<ImageErrc>(error)) {
            case ImageErrc::not_a_regular_file:
                return N_("Not a regular file (a device, pipe or socket is never replaced)");
            case ImageErrc::is_a_device:
                return N_("Is a device, not a file");
            case ImageErrc::not_a_regular_input:
                return N_("Not a regular file (a pipe, device or socket is not read here)");
        }
        // Reached for a number outside ImageErrc, such as 0; without N_ this text is not extracted
        // for translation.
        return "Unknown error";
    }
};

}  // namespace

// Found by argument-dependent lookup when an ImageErrc is passed where a std::error_code is
// expected, which the is_error_code_enum specialisation allows.
std::error_code make_error_code(ImageErrc error) {
    // Error codes hold a pointer to their category and compare it by address, so a single static
    // instance must serve them all.
    static const CImageCategory category;
    return {static_cast<int>(error), category};
}

// The base is initialised before the members, so the message is built from path before path is
// moved from.
CFileError::CFileError(std::string path, std::error_code reason)
    : std::runtime_error(path + ": " + reason.message()),
      m_path(std::move(path)),
      m_reason(reason) {}

// The array's order gives %1, %2 and %3: "a.hex", 12 and 3 begin "a.hex:12: data byte 3 is
// missing". It copies path, which is moved only afterwards.
CHexFormatError::CHexFormatError(std::string path, std::size_t lineNumber,
                                 std::size_t dataByteIndex)
    : std::runtime_error(i18n::Fill(HEX_FORMAT_MESSAGE, std::array{path, std::to_string(lineNumber),
                                                                   std::to_string(dataByteIndex)})),
      m_path(std::move(path)),
      m_lineNumber(lineNumber),
      m_dataByteIndex(dataByteIndex) {}

}  // namespace bravik
