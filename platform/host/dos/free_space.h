// A count of free bytes in the cluster form of the free-space service.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace platform::host {

// The cluster size is the smallest power of two that divides `freeBytes` and
// lets the clusters fit in 32 bits, so clusters x sectors x bytes gives the
// count back exactly; past what even 1 GiB clusters can count (4 EiB) the
// clusters stop at the largest 32-bit value. Sectors are 512 bytes once a
// cluster is that large.
DiskFree diskFreeOf(std::uint64_t freeBytes);

// The bytes a drive reports: the host's free space for an unprivileged user,
// no more than the drive's cap.
std::uint64_t reportedFreeBytes(std::uint64_t hostFreeBytes, std::optional<std::uint64_t> cap);

}  // namespace platform::host
