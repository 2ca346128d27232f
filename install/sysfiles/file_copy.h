// Copying one listed file from the installer's directory, byte for byte, with
// the source's last-write date and time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace install {

// The most a copy holds in memory at once.
inline constexpr std::size_t CopyBlockBytes = 2000;

// Copies `sourceDirectory` "\" `fileName` to `targetDirectory` "\" `fileName`
// and stamps the copy with the source's date and time. Done when the file
// stands at the target whole: copied, or already there because the target is
// the source itself (however the two names reach it); otherwise an error
// naming the target file, with the code of the DOS call that failed. A copy
// whose date could not be set is not put in place. The copy is written to a new temporary file
// beside the target, dated, and only a complete one is put in place (the old file moved aside,
// through the run's journal), so a failure or a crash never leaves a short file under the name.
platform::Status copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName);

// Writes the bytes of `source` into `temporary`, a file it creates new,
// pushes them to the disk and closes it. The failure's code, with nothing left under
// `temporary`, when the file can't be written whole or is beyond what DOS
// holds (or the name exists).
[[nodiscard]] platform::CodeStatus writeNewCopy(platform::DosServices& dos, std::string_view source,
                                                std::string_view temporary);

}  // namespace install
