// Helpers of the simulator's tests: scratch benches, `pci` function entries
// and the platform fixture (tests/support/platform_test.h) they boot bare.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/bench.h"
#include "sim/platform.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"
#include "tests/support/platform_test.h"
#include "tests/support/temp_dir.h"

namespace simtest {

// A directory removed with everything in it at the end of the test.
using ScratchDir = testsupport::TempDir;

// A `pci` function entry (no NVM).
inline nlohmann::json PciFunction(const std::string &location, uint16_t device, uint16_t subsystem = 0x0001,
                                  uint8_t revision = 0x01, const std::string &nvm = "", const std::string &mac = "") {
  return sim::bench::Function(location, "pci", 0x8086, device, 0x8086, subsystem, revision, 0x020000, nvm, mac);
}

using testsupport::Machine;
using testsupport::PlatformTest;

inline const EFI_GUID kPciIoGuid = EFI_PCI_IO_PROTOCOL_GUID;
inline const EFI_GUID kRootBridgeGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
inline const EFI_GUID kShellGuid = EFI_SHELL_PROTOCOL_GUID;
inline const EFI_GUID kShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;
inline const EFI_GUID kHiiDatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
inline const EFI_GUID kAcpi20Guid = EFI_ACPI_20_TABLE_GUID;

}  // namespace simtest
