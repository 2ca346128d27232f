// A count of free bytes in the cluster form of the free-space service.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace platform::host {

// The cluster size is the smallest power of two that divides `freeBytes` and
// lets the clusters fit in 32 bits, so that clusters x sectors x bytes gives
// the count back exactly. A count with no such form (odd past 4 GiB, say)
// rounds down to the smallest cluster that fits, never reporting more than
// there is; past 2^32 clusters of 1 GiB (4 EiB) it stays at that ceiling.
// Sectors are 512 bytes once a cluster is that large.
DiskFree diskFreeOf(std::uint64_t freeBytes);

// The bytes a drive reports: the host's free space for an unprivileged user,
// no more than the drive's cap.
std::uint64_t reportedFreeBytes(std::uint64_t hostFreeBytes, std::optional<std::uint64_t> cap);

}  // namespace platform::host
