// Copying one listed file from the installer's directory, byte for byte, with
// the source's last-write date and time.
#pragma once

#include <cstddef>
#include <string_view>

namespace install {

// The most a copy holds in memory at once.
inline constexpr std::size_t CopyBlockBytes = 2000;

// Copies `sourceDirectory` "\" `fileName` to `targetDirectory` "\" `fileName`
// and stamps the copy with the source's date and time. A file that can't be
// copied is skipped silently; a copy that fails part-way is removed, and a
// source that is its own destination is left alone.
void copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName);

}  // namespace install
