// A PC for the file tests: drives A: and C: on fresh temporary host
// directories, the host's real DOS services over them, wrapped in a
// fault-injecting DOS that program code is bound to. The run-long records start
// empty and are cleared again at the end. One per test; removes its
// directories on destruction.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fake/faulty_dos.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/dos/testing/temp_drives.h"
#include "platform/machine.h"

namespace install::testing {

class DosDisk {
 public:
  DosDisk();
  ~DosDisk();
  DosDisk(const DosDisk&) = delete;
  DosDisk& operator=(const DosDisk&) = delete;

  // What program code sees: faults injected here hit it.
  platform::fake::FaultyDos& faulty() { return *faulty_; }
  platform::DosServices& host() { return *host_; }

  // Host side of a DOS path such as "C:\WINDOWS\SYSTEM.INI" (drives A: and C:);
  // names are matched without regard to case, missing ones come out upper case.
  std::filesystem::path hostPath(std::string_view dosPath) const;
  void makeDirectory(std::string_view dosPath) const;
  void writeFile(std::string_view dosPath, std::string_view bytes) const;
  // The file's bytes, or none when it does not exist.
  std::optional<std::string> readFile(std::string_view dosPath) const;
  void makeReadOnly(std::string_view dosPath) const;
  // Packed DOS date and time, through the DOS services.
  std::optional<platform::DosDateTime> stamp(std::string_view dosPath);
  void setStamp(std::string_view dosPath, platform::DosDateTime stamp);

 private:
  mutable platform::host::testing::TempDrives drives_;
  std::unique_ptr<platform::host::HostDos> host_;
  std::unique_ptr<platform::fake::FaultyDos> faulty_;
  std::unique_ptr<platform::MachineBinding> binding_;
};

// A packed DOS date and time from its parts.
platform::DosDateTime dosStamp(int year, int month, int day, int hours, int minutes, int seconds);

// Fills a NUL-terminated slot of the run-long records, cut to fit.
template <std::size_t N>
void storeTextTo(std::array<char, N>& slot, std::string_view value) {
  slot.fill('\0');
  value.copy(slot.data(), std::min(value.size(), N - 1));
}

}  // namespace install::testing
