// The device layer's own reasons for refusing a path, as an error category.
#include "device/hid_platform.h"

namespace bravik {
namespace {

class CHidErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "bravik device"; }
    std::string message(int error) const override {
        switch (static_cast<HidError>(error)) {
            case HidError::NotDeviceNode:
                return "Not a device node";
            case HidError::NotListed:
                return "Not a listed HID interface";
        }
        return "Unknown error";
    }
};

}  // namespace

std::error_code make_error_code(HidError error) {
    static const CHidErrorCategory category;
    return {static_cast<int>(error), category};
}

}  // namespace bravik
