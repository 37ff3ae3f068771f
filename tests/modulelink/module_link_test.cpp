// The registry against the modules linked beside it (see CMakeLists.txt for
// the two link-time differences of this binary).
//
// - A module whose signature is not the registry's opens nothing: module 7
//   here answers another value than the registry's table holds, so every
//   E810 is refused with "Module does not contain validity signature" while
//   the other families open as they always do.
// - Each module's checks take their temporary blocks in the module's own name:
//   the file and line of the module's entry file reach the allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/cudl/cudlapi.h"
#include "src/efi2/nalos.h"
#include "src/module_i.h"
#include "src/base/nalstatus.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"

// Module 7 as if built apart from this registry: its signature is one the
// registry's table does not hold for it.
constexpr uint32_t kForeignModule7Signature = 0x4E414C58;  // "NALX"
uint32_t _NalModule7GetSignature(void) { return kForeignModule7Signature; }

namespace {

struct TakenBlock {
  std::string file;
  uint32_t line;
  size_t size;
};

bool g_recording = false;
std::vector<TakenBlock> g_taken;

}  // namespace

extern "C" void *__real__Z17NalAllocateMemorymPKcj(size_t Size, const char *File, uint32_t Line);

extern "C" void *__wrap__Z17NalAllocateMemorymPKcj(size_t Size, const char *File, uint32_t Line) {
  if (g_recording) g_taken.push_back({File != nullptr ? File : "", Line, Size});
  return __real__Z17NalAllocateMemorymPKcj(Size, File, Line);
}

namespace {

bool EndsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The default bench (one controller of every NIC type) booted in this
// process, its functions scanned.
class ModuleLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(firmware_.Boot()) << firmware_.error();
    ASSERT_EQ(firmware_.os_status(), NAL_SUCCESS);
  }

  testsupport::TestBench bench_{testsupport::Preset{"default"}};
  testsupport::Firmware firmware_{testsupport::ExistingBench{bench_.bench()}};
};

TEST_F(ModuleLink, AModuleWhoseSignatureIsNotTheRegistrysOpensNothing) {
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    SCOPED_TRACE(module);
    EXPECT_EQ(_NalGetModuleSignature(module) == NalModuleSignatureTable[module], module != 7);
  }

  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), NAL_SUCCESS);
  uint32_t refused = 0, opened = 0;
  for (uint32_t i = 0; i < CudlGetAdapterCount(head); i++) {
    CUDL_ADAPTER *record = CudlGetAdapterFromList(head, i);
    NAL_MODULE_ID module = 99;
    ASSERT_TRUE(NalGetDeviceModule(*CudlGetDeviceLocation(record), &module));
    SCOPED_TRACE(testing::Message() << "record " << i << ", module " << module);
    const NAL_STATUS status = CudlInitializeListedAdapter(0x20000000, record);
    if (module == 7) {
      // Refused before the family is asked anything: no handle, no family
      // block.
      EXPECT_EQ(status, NAL_INVALID_MODULE_SIGNATURE);
      EXPECT_EQ(record->NalAdapterHandle, 0u);
      EXPECT_EQ(record->FamilyData, nullptr);
      NAL_DEVICE device = {};
      NAL_ADAPTER_HANDLE handle = 0;
      EXPECT_EQ(_NalInitializeAdapterByModule(*CudlGetDeviceLocation(record), &device, &handle, 0x20000000, 7),
                NAL_INVALID_MODULE_SIGNATURE);
      EXPECT_EQ(handle, 0u);
      refused++;
    } else if (module == 0 || module == 3 || module == 5) {
      EXPECT_EQ(status, NAL_SUCCESS);
      EXPECT_NE(record->NalAdapterHandle, 0u);
      EXPECT_EQ(CudlReleaseAdapter(record), 0u);
      opened++;
    }
  }
  EXPECT_GT(refused, 0u) << "the bench has an E810";
  EXPECT_GT(opened, 0u);
  CudlFreeAdapterList(&head);
  EXPECT_STREQ(NalGetStatusCodeDescription(NAL_INVALID_MODULE_SIGNATURE), "Module does not contain validity signature");
}

struct EntryFile {
  NAL_MODULE_ID module;
  const char *file;
};

TEST_F(ModuleLink, EachModulesChecksTakeTheirBlocksInTheModulesOwnName) {
  // clang-format off
  const EntryFile files[] = {
      {0, "adapters/module0/i8254x_devices.cpp"}, {1, "adapters/module1/i8255x_devices.cpp"},
      {2, "adapters/module2/i8259x_devices.cpp"}, {3, "adapters/module3/ixgbe_devices.cpp"},
      {4, "adapters/module4/ixgol_devices.cpp"},  {5, "adapters/module5/i40e_devices.cpp"},
      {6, "adapters/module6/fm10k_devices.cpp"},  {7, "adapters/module7/ice_devices.cpp"},
      {8, "adapters/module8/icex_devices.cpp"},   {9, "adapters/module9/ifc_devices.cpp"},
  };
  // clang-format on
  std::vector<NAL_DEVICE_LOCATION> locations(64);
  uint32_t count = static_cast<uint32_t>(locations.size());
  ASSERT_EQ(NalScanPciBus(locations.data(), &count), NAL_SUCCESS);
  ASSERT_GT(count, 0u);
  const NAL_DEVICE_IDS ids = {0x8086, 0x1592, 0x8086, 0x0002, 0x02};

  for (const EntryFile &entry : files) {
    SCOPED_TRACE(entry.file);
    const NAL_MODULE_ENTRY &module = NalModuleTable[entry.module];
    // The location check: a NAL_DEVICE and a configuration image, both in the
    // module's name, and nothing in the registry's.
    g_taken.clear();
    g_recording = true;
    module.IsDeviceSupported(locations[0]);
    g_recording = false;
    std::vector<size_t> sizes;
    for (const TakenBlock &block : g_taken) {
      EXPECT_FALSE(EndsWith(block.file, "src/module_i.cpp"));
      if (!EndsWith(block.file, entry.file)) continue;
      EXPECT_GT(block.line, 0u);
      sizes.push_back(block.size);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{sizeof(NAL_DEVICE), sizeof(PCI_DEVICE)}));

    // The ID check: one configuration image.
    g_taken.clear();
    g_recording = true;
    module.IsDeviceIdSupported(&ids);
    g_recording = false;
    sizes.clear();
    for (const TakenBlock &block : g_taken) {
      EXPECT_FALSE(EndsWith(block.file, "src/module_i.cpp"));
      if (EndsWith(block.file, entry.file)) sizes.push_back(block.size);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{sizeof(PCI_DEVICE)}));
  }
}

}  // namespace
