// Deferred stops on Windows: nothing stops a process from outside, so nothing to defer.
#include "flash/deferred_stop.h"

namespace bravik::flash {

CDeferredStop::CDeferredStop() = default;
CDeferredStop::~CDeferredStop() = default;
bool CDeferredStop::Waiting() const { return false; }
void CDeferredStop::Poll() {}

}  // namespace bravik::flash
