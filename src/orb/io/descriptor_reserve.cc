/*
 * Opens /dev/null to fill the reserve; a failed open's -1 leaves it empty.
 */
#include "orb/io/descriptor_reserve.h"

#include <fcntl.h>

namespace orb {

DescriptorReserve::DescriptorReserve() { Take(); }

void DescriptorReserve::Take() noexcept {
  reserve.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace orb
