// DOS drives on folders of one temporary tree, for tests and fuzz targets that
// run the host's real DOS services over real files. A drive letter is mapped
// to its own folder of the tree on first use, unless `settings` maps it
// elsewhere first (onto another drive's folder, say). The tree goes with the
// object, read-only entries too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/dos/host_dos.h"
#include "platform/host/dos/testing/temp_tree.h"
#include "platform/host/host_settings.h"

namespace platform::host::testing {

class TempDrives {
 public:
  // `base`: the folder to make the tree in; empty for TMPDIR or /tmp.
  explicit TempDrives(std::string_view base = {});
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  // The host folder of a drive, created and mapped on first use.
  std::filesystem::path drive(char letter);
  // Host path of a relative path ("WINDOWS/SYSTEM.INI") on a drive.
  std::filesystem::path path(char letter, std::string_view relative);
  // Writes bytes exactly, creating parent folders.
  void write(char letter, std::string_view relative, std::string_view bytes);
  void makeDirectory(char letter, std::string_view relative);
  bool exists(char letter, std::string_view relative);
  std::string read(char letter, std::string_view relative);
  void remove(char letter, std::string_view relative);
  // A host folder of the tree that no drive maps: the world outside the drives.
  std::filesystem::path outside() const;

  // The host DOS over the mapped drives; a failure is reported by the result.
  ErrorOr<std::unique_ptr<HostDos>, std::string> makeDos(HostDosOptions options = {}) const;

  HostSettings settings;

 private:
  TempTree tree_;
};

}  // namespace platform::host::testing
