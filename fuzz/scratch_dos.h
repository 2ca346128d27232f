// A DOS machine on scratch host folders for the fuzz targets that need files:
// drive A (the installer's disk) and drive C with its WINDOWS\SYSTEM folder,
// under /dev/shm when it is there (inputs run thousands of times a second), and
// removed when the process ends normally.
#pragma once

#include <filesystem>

#include "platform/dos_services.h"

namespace fuzz {

struct ScratchDos {
  std::filesystem::path root;
  std::filesystem::path driveA;
  std::filesystem::path driveC;
  platform::DosServices& dos();
};

// Made on first use, kept for the process.
ScratchDos& scratchDos();

}  // namespace fuzz
