// Copying one listed file from the installer's directory, byte for byte, with
// the source's last-write date and time, and the safe way of putting a new
// file in place of an old one that every rewrite shares.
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
// and stamps the copy with the source's date and time. True when the file
// stands at the target whole: copied, or already there because the target is
// the source itself (however the two names reach it). The copy is written to
// a new temporary file beside the target and only a complete one is put in
// place, so a failure or a crash never leaves a short file under the name.
[[nodiscard]] bool copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName);

// The temporary name a copy of `fileName` is written to in `directory`:
// NAME.$$$, or NAME.$$1 to NAME.$$9 when that name is taken (a file there may
// be anyone's, so none is ever deleted to make room). None when all are taken.
[[nodiscard]] std::optional<std::string> temporaryCopyName(platform::DosServices& dos,
                                                           std::string_view directory,
                                                           std::string_view fileName);

// Writes the bytes of `source` into `temporary`, a file it creates new,
// pushes them to the disk and closes it. False, with nothing left under
// `temporary`, when the file can't be written whole or is beyond what DOS
// holds (or the name exists).
[[nodiscard]] bool writeNewCopy(platform::DosServices& dos, std::string_view source,
                                std::string_view temporary);

// Puts the complete file `temporary` in place of `destination`. DOS renames
// never replace, so the old file is deleted first; a crash in between leaves
// the new file whole under the temporary name. False when the old file can't
// be deleted (read-only: then it stays, and the temporary file goes) or the
// rename fails.
[[nodiscard]] bool putInPlace(platform::DosServices& dos, std::string_view temporary,
                              std::string_view destination);

}  // namespace install
