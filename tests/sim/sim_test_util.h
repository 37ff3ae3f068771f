// Helpers of the simulator's tests: scratch benches and a platform made from
// a machine description.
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
#include "tests/support/firmware.h"
#include "tests/support/temp_dir.h"

namespace simtest {

// A directory removed with everything in it at the end of the test.
using ScratchDir = testsupport::TempDir;

// A `pci` function entry (no NVM).
inline nlohmann::json PciFunction(const std::string &location, uint16_t device, uint16_t subsystem = 0x0001,
                                  uint8_t revision = 0x01, const std::string &nvm = "", const std::string &mac = "") {
  return sim::bench::Function(location, "pci", 0x8086, device, 0x8086, subsystem, revision, 0x020000, nvm, mac);
}

inline nlohmann::json Machine(const std::vector<nlohmann::json> &functions) {
  nlohmann::json machine;
  machine["functions"] = functions;
  return machine;
}

// A platform on a scratch bench, built from `machine`.
class PlatformTest : public ::testing::Test {
 protected:
  void Start(const nlohmann::json &machine, const std::vector<std::string> &args = {"tessaline"}) {
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(bench_.path(), machine, &error)) << error;
    platform_ = sim::Platform::Create(bench_.path(), args, &error);
    ASSERT_NE(platform_, nullptr) << error;
    st_ = platform_->SystemTable();
    bs_ = st_->BootServices;
  }
  void TearDown() override { platform_.reset(); }

  template <typename Protocol>
  std::vector<Protocol *> All(const EFI_GUID &guid) {
    return testsupport::AllInstances<Protocol>(bs_, guid);
  }

  ScratchDir bench_;
  std::unique_ptr<sim::Platform> platform_;
  EFI_SYSTEM_TABLE *st_ = nullptr;
  EFI_BOOT_SERVICES *bs_ = nullptr;
};

inline const EFI_GUID kPciIoGuid = EFI_PCI_IO_PROTOCOL_GUID;
inline const EFI_GUID kRootBridgeGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
inline const EFI_GUID kShellGuid = EFI_SHELL_PROTOCOL_GUID;
inline const EFI_GUID kShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;
inline const EFI_GUID kHiiDatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
inline const EFI_GUID kAcpi20Guid = EFI_ACPI_20_TABLE_GUID;

}  // namespace simtest
