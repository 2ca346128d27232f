// A count of free bytes in the cluster form of the free-space service.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace platform::host {

// The largest cluster the form holds: 2^15 sectors of 2^9 bytes.
inline constexpr std::uint32_t MaxClusterBytes = std::uint32_t{1} << 24;

// `freeBytes` as whole clusters of the drive's `clusterBytes`, rounded down as
// DOS counts them (a drive never reports more than it has): sectors of 512
// bytes, or one sector of the whole cluster below that. A cluster size that
// is no power of two, or beyond MaxClusterBytes, is taken as the largest
// power of two within both; past 2^32 - 1 clusters the count stays there.
DiskFree diskFreeOf(std::uint64_t freeBytes, std::uint64_t clusterBytes);

// The bytes a drive reports: the host's free space for an unprivileged user,
// no more than the drive's cap.
std::uint64_t reportedFreeBytes(std::uint64_t hostFreeBytes, std::optional<std::uint64_t> cap);

}  // namespace platform::host
