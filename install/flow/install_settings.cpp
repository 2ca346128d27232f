/*
 * Defines the one settings record and manifest the installer's parts share.
 */
#include "install/flow/install_settings.h"
#include "install/flow/manifest.h"

namespace install {
InstallSettings installSettings;
Manifest manifest;
}  // namespace install
