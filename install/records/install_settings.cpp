/*
 * Holds the single definitions of the run's two shared records.
 */
#include "install/records/install_settings.h"

#include "install/records/manifest.h"

namespace install {
InstallSettings installSettings;
Manifest manifest;
}  // namespace install
