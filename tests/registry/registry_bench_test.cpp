// The registry on a simulated machine: functions found by the PCI scan are
// recognised by their module, named from the module's table (or the special
// table), filtered for discovery mode 10, and have their command register set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "src/efi2/nalos.h"
#include "src/module_i.h"
#include "src/base/nalstatus.h"
#include "tests/support/firmware.h"

namespace {

struct Fn {
  uint16_t vendor;
  uint16_t device;
  uint16_t subsystem_vendor;
  uint16_t subsystem;
  uint8_t revision;
};

// One function per case, each on its own bus so the scan keeps them apart.
class RegistryBench : public ::testing::Test {
 protected:
  // `log_mask`: the debug log's mask for the run (0: no log).
  void Start(const std::vector<Fn> &functions, uint32_t log_mask = 0) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < functions.size(); i++) {
      const Fn &f = functions[i];
      char location[32];
      snprintf(location, sizeof(location), "0000:%02zx:00.0", i + 1);
      list.push_back(
          sim::bench::Function(location, "pci", f.vendor, f.device, f.subsystem_vendor, f.subsystem, f.revision));
    }
    nlohmann::json machine;
    machine["functions"] = list;
    testsupport::BootOptions options;
    options.args = {"tessaline"};
    options.log_mask = log_mask;
    ASSERT_TRUE(firmware_.Boot(machine, options)) << firmware_.error();
    ASSERT_EQ(firmware_.os_status(), NAL_SUCCESS);
    uint32_t count = 64;
    locations_.assign(count, NAL_DEVICE_LOCATION{});
    ASSERT_EQ(NalScanPciBus(locations_.data(), &count), NAL_SUCCESS);
    locations_.resize(count);
    ASSERT_EQ(count, functions.size());
  }

  // At the end every temporary block of the checks and look-ups must have
  // been given back (the firmware's check).

  // The scanned location of the i-th function (bus i + 1).
  NAL_DEVICE_LOCATION Location(size_t i) const {
    for (const NAL_DEVICE_LOCATION &location : locations_) {
      if (NalLocationBus(location.Address) == i + 1) return location;
    }
    ADD_FAILURE() << "no function on bus " << i + 1;
    return {};
  }

  // The same function named by bus, device and function only.
  NAL_DEVICE_LOCATION BareLocation(size_t i) const { return {Location(i).Address, 0, nullptr}; }

  testsupport::Firmware firmware_{"tessaline-registry"};
  std::vector<NAL_DEVICE_LOCATION> locations_;
};

struct RecognitionCase {
  Fn fn;
  int module;  // -1: no module
};

TEST_F(RegistryBench, EachFunctionIsTakenByTheFirstModuleThatSupportsIt) {
  // clang-format off
  const RecognitionCase cases[] = {
      {{0x8086, 0x1521, 0x8086, 0x0001, 0x01}, 0},  // I350
      {{0x8086, 0x10E6, 0x8086, 0xA01F, 0x01}, 0},  // in the tables of modules 0 and 3
      {{0x8086, 0x100E, 0x1AF4, 0x1100, 0x03}, 0},  // emulated gigabit controller
      {{0x8086, 0x1229, 0x1234, 0x5678, 0x08}, 1},  // module 1's wildcard row
      {{0x8086, 0x1030, 0x8086, 0x1030, 0x08}, 1},  // module 1's only row of 1030
      {{0x8086, 0x1030, 0x8086, 0x1030, 0x09}, -1},  // ... which needs its revision
      {{0x8086, 0x1A48, 0x8086, 0x000A, 0x00}, 2},
      {{0x8086, 0x10FB, 0x8086, 0x0003, 0x01}, 3},  // 82599
      {{0x1678, 0x0100, 0x1014, 0x0100, 0x00}, 4},
      {{0x8086, 0x1572, 0x8086, 0x0001, 0x02}, 5},  // X710
      {{0x8086, 0x15A4, 0x8086, 0x0000, 0x00}, 6},  // through fm10k_set_mac_type
      {{0x8086, 0x1592, 0x8086, 0x0002, 0x02}, 7},  // E810
      {{0x8086, 0x1694, 0x0000, 0x0000, 0x00}, 8},
      {{0x8086, 0x15FE, 0x8086, 0x001A, 0x00}, 9},
      {{0x8086, 0x1A38, 0x8086, 0x0000, 0x00}, -1},  // special table only
      {{0x8086, 0x10A6, 0x8086, 0x0000, 0x00}, -1},  // a table row the family check refuses
      {{0x8086, 0x108E, 0x8086, 0x0000, 0x00}, -1},  // ditto, and named by the special table
      {{0x15B3, 0x1017, 0x15B3, 0x0001, 0x00}, -1},  // another vendor's network function
  };
  // clang-format on
  std::vector<Fn> functions;
  for (const RecognitionCase &c : cases) functions.push_back(c.fn);
  Start(functions);
  for (size_t i = 0; i < std::size(cases); i++) {
    const RecognitionCase &c = cases[i];
    SCOPED_TRACE(testing::Message() << std::hex << c.fn.vendor << ":" << c.fn.device);
    // No module found leaves the caller's number as it was.
    const NAL_MODULE_ID expected = c.module >= 0 ? (NAL_MODULE_ID)c.module : 99;
    for (const NAL_DEVICE_LOCATION &location : {Location(i), BareLocation(i)}) {
      NAL_MODULE_ID module = 99;
      EXPECT_EQ(_NalFindModuleForLocation(location, &module), c.module >= 0);
      EXPECT_EQ(module, expected);
      EXPECT_EQ(_NalFindModuleForLocation(location, nullptr), c.module >= 0);
    }
    const NAL_DEVICE_IDS ids = {c.fn.vendor, c.fn.device, c.fn.subsystem_vendor, c.fn.subsystem, c.fn.revision};
    NAL_MODULE_ID module = 99;
    EXPECT_EQ(_NalFindModuleForDeviceIds(&ids, &module), c.module >= 0);
    EXPECT_EQ(module, expected);
    EXPECT_EQ(_NalFindModuleForDeviceIds(&ids, nullptr), c.module >= 0);
  }
  NAL_MODULE_ID module = 99;
  EXPECT_FALSE(_NalFindModuleForDeviceIds(nullptr, &module));
  EXPECT_EQ(module, 99u);
}

struct BrandingCase {
  Fn fn;
  const char *text;
};

TEST_F(RegistryBench, BrandingComesFromTheModuleTableOrTheSpecialTable) {
  // clang-format off
  const BrandingCase cases[] = {
      {{0x8086, 0x1592, 0x8086, 0x0002, 0x02}, "Razod(R) Ethernet Network Adapter E810-C"},
      {{0x8086, 0x1592, 0xABCD, 0x1234, 0x02}, "Razod(R) Ethernet Controller E810-C"},
      {{0x8086, 0x1592, 0x1590, 0x0324, 0x02}, "Razod(R) Ethernet OEM Network Adapter"},
      {{0x8086, 0x1590, 0x8086, 0x0000, 0x02}, "Razod(R) Ethernet Controller E810-C"},
      {{0x8086, 0x1563, 0x1028, 0x1FA8, 0x01}, "Razod(R) Ethernet 10G 4P X550/I350 rNDC"},
      {{0x8086, 0x1A38, 0x8086, 0x0000, 0x00}, "Razod(R) IOAT Chipset DMA Controller"},
      {{0x8086, 0x108E, 0x8086, 0x0000, 0x00}, "Razod(R) Active Management Technology - KCS"},
      {{0x8086, 0x10A6, 0x8086, 0x0000, 0x00}, "Unknown Device"},
      {{0x8086, 0xFFFE, 0x8086, 0x0000, 0x00}, "Unknown Device"},
      {{0x8086, 0x1229, 0x1234, 0x5678, 0x08}, "Razod(R) ZUZ/100 Network Connection"},
      {{0x8086, 0x15A4, 0x8086, 0x0000, 0x00}, "Razod(R) Ethernet Controller fm10k"},
      {{0x8086, 0x100E, 0x1AF4, 0x1100, 0x03}, "Razod(R) 82540 Gigabit Network Connection"},
      {{0x8086, 0x10D3, 0x1AF4, 0x1100, 0x00}, "Razod(R) 82574 Gigabit Network Connection"},
  };
  // clang-format on
  std::vector<Fn> functions;
  for (const BrandingCase &c : cases) functions.push_back(c.fn);
  Start(functions);
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].text);
    for (const NAL_DEVICE_LOCATION &location : {Location(i), BareLocation(i)}) {
      char buffer[60] = {};
      uint32_t size = 59;
      EXPECT_EQ(NalGetDeviceBrandingString(&location, buffer, &size), NAL_SUCCESS);
      EXPECT_STREQ(buffer, cases[i].text);
      EXPECT_EQ(size, strlen(cases[i].text));
    }
  }
}

TEST_F(RegistryBench, BrandingBufferSizes) {
  Start({{0x8086, 0x1590, 0x8086, 0x0000, 0x02}, {0x8086, 0x0D58, 0x8086, 0x0000, 0x02}});
  const NAL_DEVICE_LOCATION e810 = Location(0);
  char buffer[128];

  memset(buffer, '#', sizeof(buffer));
  uint32_t size = 20;
  EXPECT_EQ(NalGetDeviceBrandingString(&e810, buffer, &size), NAL_NOT_ENOUGH_SPACE);
  EXPECT_STREQ(buffer, "Razod(R) Ethernet C");
  EXPECT_EQ(size, 35u);
  EXPECT_EQ(buffer[20], '#');

  size = 36;
  EXPECT_EQ(NalGetDeviceBrandingString(&e810, buffer, &size), NAL_SUCCESS);
  EXPECT_STREQ(buffer, "Razod(R) Ethernet Controller E810-C");
  EXPECT_EQ(size, 35u);

  memset(buffer, '#', sizeof(buffer));
  size = 0;
  EXPECT_EQ(NalGetDeviceBrandingString(&e810, buffer, &size), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(size, 35u);
  EXPECT_EQ(buffer[0], '#');

  // The one given text longer than the NIC list's 59 bytes.
  const NAL_DEVICE_LOCATION n3000 = Location(1);
  size = 59;
  EXPECT_EQ(NalGetDeviceBrandingString(&n3000, buffer, &size), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(size, 101u);
  EXPECT_EQ(strlen(buffer), 58u);
}

TEST_F(RegistryBench, ModeTenTakesE810AndSomeX710AndTenGigabitDevices) {
  // clang-format off
  const std::vector<std::pair<Fn, bool>> cases = {
      {{0x8086, 0x1583, 0x8086, 0x0001, 0x02}, true},  {{0x8086, 0x1585, 0x8086, 0x0000, 0x02}, true},
      {{0x8086, 0x1572, 0x8086, 0x0001, 0x02}, false}, {{0x8086, 0x374C, 0x8086, 0x0000, 0x02}, true},
      {{0x8086, 0x37CC, 0x8086, 0x0000, 0x02}, true},  {{0x8086, 0x37D2, 0x8086, 0x0000, 0x02}, true},
      {{0x8086, 0x37D3, 0x8086, 0x0000, 0x02}, false}, {{0x8086, 0x1306, 0x8086, 0x0000, 0x01}, true},
      {{0x8086, 0x1307, 0x8086, 0x0000, 0x01}, true},  {{0x8086, 0x1563, 0x8086, 0x0001, 0x01}, false},
      {{0x8086, 0x1592, 0x8086, 0x0002, 0x02}, true},  {{0x8086, 0x1888, 0x8086, 0x0000, 0x02}, true},
      {{0x8086, 0x1521, 0x8086, 0x0001, 0x01}, false}, {{0x8086, 0x1229, 0x8086, 0x0001, 0x08}, false},
      {{0x8086, 0x1A38, 0x8086, 0x0000, 0x00}, false},
  };
  // clang-format on
  std::vector<Fn> functions;
  for (const auto &c : cases) functions.push_back(c.first);
  Start(functions);
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(_NalIsMode10Device(Location(i)), cases[i].second) << std::hex << cases[i].first.device;
  }
}

TEST_F(RegistryBench, ModulesOfUnservedFamiliesAndWrongModulesOpenNothing) {
  Start({{0x8086, 0x1229, 0x8086, 0x0001, 0x08},
         {0x8086, 0x15A4, 0x8086, 0x0000, 0x00},
         {0x8086, 0x1592, 0x8086, 0x0002, 0x02}});
  NAL_DEVICE device = {};
  NAL_ADAPTER_HANDLE handle = 0;
  EXPECT_EQ(_NalInitializeAdapterByModule(Location(0), &device, &handle, 0x20000000, 1), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_NalInitializeAdapterByModule(Location(1), &device, &handle, 0x20000000, 6), NAL_WRONG_MODULE_FOR_DEVICE);
  // An E810 offered to the 1-gigabit or X710 module is turned down by its check.
  EXPECT_EQ(_NalInitializeAdapterByModule(Location(2), &device, &handle, 0x20000000, 0), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_NalInitializeAdapterByModule(Location(2), &device, &handle, 0x20000000, 5), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(handle, 0u);
}

// A module number reaches that module only; numbers past the last module
// reach none.
TEST_F(RegistryBench, ModuleNumbersReachTheirModuleOnly) {
  Start({{0x8086, 0x1592, 0x8086, 0x0002, 0x02}});
  const NAL_DEVICE_LOCATION e810 = Location(0);
  const NAL_DEVICE_IDS ids = {0x8086, 0x1592, 0x8086, 0x0002, 0x02};
  char buffer[60] = {};
  uint32_t size = sizeof(buffer) - 1;
  EXPECT_EQ(_NalGetModuleBrandingString(e810, buffer, &size, 7), NAL_SUCCESS);
  EXPECT_STREQ(buffer, "Razod(R) Ethernet Network Adapter E810-C");
  EXPECT_TRUE(_NalIsDeviceSupportedByModule(e810, 7));
  EXPECT_TRUE(_NalIsDeviceIdSupportedByModule(&ids, 7));
  for (NAL_MODULE_ID other : {0u, 3u, 5u, 9u}) {
    SCOPED_TRACE(other);
    size = sizeof(buffer) - 1;
    EXPECT_EQ(_NalGetModuleBrandingString(e810, buffer, &size, other), NAL_WRONG_MODULE_FOR_DEVICE);
    EXPECT_FALSE(_NalIsDeviceSupportedByModule(e810, other));
    EXPECT_FALSE(_NalIsDeviceIdSupportedByModule(&ids, other));
  }
  NAL_DEVICE device = {};
  NAL_ADAPTER_HANDLE handle = 0;
  for (NAL_MODULE_ID past : {10u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(past);
    EXPECT_FALSE(_NalIsDeviceSupportedByModule(e810, past));
    EXPECT_FALSE(_NalIsDeviceIdSupportedByModule(&ids, past));
    EXPECT_EQ(_NalGetModuleSignature(past), 0u);
    size = sizeof(buffer) - 1;
    EXPECT_EQ(_NalGetModuleBrandingString(e810, buffer, &size, past), NAL_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(_NalInitializeAdapterByModule(e810, &device, &handle, 0x20000000, past), NAL_WRONG_MODULE_FOR_DEVICE);
  }
  EXPECT_EQ(handle, 0u);
}

// Each module's operations by their own names: a module's checks, branding
// and initialiser take its own device and turn down every other module's.
struct NamedOperations {
  NAL_MODULE_IS_DEVICE_SUPPORTED is_device_supported;
  NAL_MODULE_IS_DEVICE_ID_SUPPORTED is_device_id_supported;
  NAL_MODULE_GET_BRANDING_STRING get_branding_string;
  NAL_MODULE_INITIALIZE_ADAPTER initialize_adapter;
  NAL_MODULE_GET_SIGNATURE get_signature;
  Fn own;
};

// clang-format off
const NamedOperations kNamedOperations[NAL_MODULE_COUNT] = {
    {_NalModule0IsDeviceSupported, _NalModule0IsDeviceIdSupported, _NalModule0GetBrandingString,
     _NalModule0InitializeAdapter, _NalModule0GetSignature, {0x8086, 0x1521, 0x8086, 0x0001, 0x01}},
    {_NalModule1IsDeviceSupported, _NalModule1IsDeviceIdSupported, _NalModule1GetBrandingString,
     _NalModule1InitializeAdapter, _NalModule1GetSignature, {0x8086, 0x1229, 0x1234, 0x5678, 0x08}},
    {_NalModule2IsDeviceSupported, _NalModule2IsDeviceIdSupported, _NalModule2GetBrandingString,
     _NalModule2InitializeAdapter, _NalModule2GetSignature, {0x8086, 0x1A48, 0x8086, 0x000A, 0x00}},
    {_NalModule3IsDeviceSupported, _NalModule3IsDeviceIdSupported, _NalModule3GetBrandingString,
     _NalModule3InitializeAdapter, _NalModule3GetSignature, {0x8086, 0x10FB, 0x8086, 0x0003, 0x01}},
    {_NalModule4IsDeviceSupported, _NalModule4IsDeviceIdSupported, _NalModule4GetBrandingString,
     _NalModule4InitializeAdapter, _NalModule4GetSignature, {0x1678, 0x0100, 0x1014, 0x0100, 0x00}},
    {_NalModule5IsDeviceSupported, _NalModule5IsDeviceIdSupported, _NalModule5GetBrandingString,
     _NalModule5InitializeAdapter, _NalModule5GetSignature, {0x8086, 0x1572, 0x8086, 0x0001, 0x02}},
    {_NalModule6IsDeviceSupported, _NalModule6IsDeviceIdSupported, _NalModule6GetBrandingString,
     _NalModule6InitializeAdapter, _NalModule6GetSignature, {0x8086, 0x15A4, 0x8086, 0x0000, 0x00}},
    {_NalModule7IsDeviceSupported, _NalModule7IsDeviceIdSupported, _NalModule7GetBrandingString,
     _NalModule7InitializeAdapter, _NalModule7GetSignature, {0x8086, 0x1592, 0x8086, 0x0002, 0x02}},
    {_NalModule8IsDeviceSupported, _NalModule8IsDeviceIdSupported, _NalModule8GetBrandingString,
     _NalModule8InitializeAdapter, _NalModule8GetSignature, {0x8086, 0x1694, 0x0000, 0x0000, 0x00}},
    {_NalModule9IsDeviceSupported, _NalModule9IsDeviceIdSupported, _NalModule9GetBrandingString,
     _NalModule9InitializeAdapter, _NalModule9GetSignature, {0x8086, 0x15FE, 0x8086, 0x001A, 0x00}},
};
// clang-format on

TEST_F(RegistryBench, EachModulesNamedOperationsTakeItsOwnDevicesOnly) {
  std::vector<Fn> functions;
  for (const NamedOperations &named : kNamedOperations) functions.push_back(named.own);
  Start(functions);
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    const NamedOperations &named = kNamedOperations[module];
    for (size_t i = 0; i < functions.size(); i++) {
      SCOPED_TRACE(testing::Message() << "module " << module << ", device " << std::hex << functions[i].device);
      const bool own = i == module;
      const Fn &f = functions[i];
      const NAL_DEVICE_IDS ids = {f.vendor, f.device, f.subsystem_vendor, f.subsystem, f.revision};
      EXPECT_EQ(named.is_device_supported(Location(i)), own);
      EXPECT_EQ(named.is_device_supported(BareLocation(i)), own);
      EXPECT_EQ(named.is_device_id_supported(&ids), own);
      char buffer[60] = {};
      uint32_t size = sizeof(buffer) - 1;
      EXPECT_EQ(named.get_branding_string(Location(i), buffer, &size), own ? NAL_SUCCESS : NAL_WRONG_MODULE_FOR_DEVICE);
      if (!own) {
        NAL_DEVICE device = {};
        NAL_ADAPTER_HANDLE handle = 0;
        EXPECT_EQ(named.initialize_adapter(Location(i), &device, &handle, 0x20000000), NAL_WRONG_MODULE_FOR_DEVICE);
        EXPECT_EQ(handle, 0u);
      }
    }
  }
  // Branding through the named look-ups of a served and an unserved family.
  char buffer[60] = {};
  uint32_t size = sizeof(buffer) - 1;
  ASSERT_EQ(_NalModule7GetBrandingString(Location(7), buffer, &size), NAL_SUCCESS);
  EXPECT_STREQ(buffer, "Razod(R) Ethernet Network Adapter E810-C");
  size = sizeof(buffer) - 1;
  ASSERT_EQ(_NalModule1GetBrandingString(Location(1), buffer, &size), NAL_SUCCESS);
  EXPECT_STREQ(buffer, "Razod(R) ZUZ/100 Network Connection");
}

// Each module answers, from its own folder, the signature the registry holds
// for it; no two modules share one, so a module offered under another's
// number could not pass for it. (A module whose answer differs is refused:
// tests/modulelink.)
TEST(ModuleSignatures, EachModuleAnswersTheValueTheRegistryHoldsForIt) {
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    SCOPED_TRACE(module);
    EXPECT_EQ(kNamedOperations[module].get_signature(), NalModuleSignatureTable[module]);
    EXPECT_EQ(_NalGetModuleSignature(module), NalModuleSignatureTable[module]);
    for (NAL_MODULE_ID other = 0; other < module; other++) {
      EXPECT_NE(NalModuleSignatureTable[other], NalModuleSignatureTable[module]);
    }
  }
}

TEST_F(RegistryBench, CommandRegisterGetsMemoryAndBusMasterAndIoWhenAsked) {
  Start({{0x8086, 0x1521, 0x8086, 0x0001, 0x01}, {0x8086, 0x1521, 0x8086, 0x0001, 0x01}});
  uint32_t value = 0;
  const NAL_DEVICE_LOCATION first = Location(0);
  const NAL_DEVICE_LOCATION second = Location(1);
  // Decoding off, as a function may be left before its driver runs.
  ASSERT_EQ(NalWritePciConfigWord(first, 4, 0), NAL_SUCCESS);
  ASSERT_EQ(NalWritePciConfigWord(second, 4, 0), NAL_SUCCESS);
  ASSERT_EQ(NalReadPciConfigDword(first, 1, &value), NAL_SUCCESS);
  ASSERT_EQ(value & 0x7, 0u);
  EXPECT_EQ(NalSetupPciCommandRegister(&first, false), NAL_SUCCESS);
  ASSERT_EQ(NalReadPciConfigDword(first, 1, &value), NAL_SUCCESS);
  EXPECT_EQ(value & 0x7, 0x6u);
  EXPECT_EQ(value >> 16, 0x0010u);  // status untouched

  EXPECT_EQ(NalSetupPciCommandRegister(&second, true), NAL_SUCCESS);
  ASSERT_EQ(NalReadPciConfigDword(second, 1, &value), NAL_SUCCESS);
  EXPECT_EQ(value & 0x7, 0x7u);
  // Already set: nothing changes.
  EXPECT_EQ(NalSetupPciCommandRegister(&second, false), NAL_SUCCESS);
  ASSERT_EQ(NalReadPciConfigDword(second, 1, &value), NAL_SUCCESS);
  EXPECT_EQ(value & 0x7, 0x7u);

  EXPECT_EQ(NalSetupPciCommandRegister(nullptr, true), NAL_INVALID_PARAMETER);
}

// The modules are asked in order and the search ends at the first that takes
// the device: module 6's check logs when it is asked, so a device an earlier
// module takes never shows in the log, and one that modules 0-5 turn down does.
TEST_F(RegistryBench, ModulesAreAskedInOrderUpToTheFirstThatTakesTheDevice) {
  struct Case {
    Fn fn;
    bool module_six_asked;
    // clang-format off
  } const cases[] = {
      {{0x8086, 0x1521, 0x8086, 0x0001, 0x01}, false},  // I350: module 0
      {{0x8086, 0x10FB, 0x8086, 0x0003, 0x01}, false},  // 82599: module 3
      {{0x8086, 0x1572, 0x8086, 0x0001, 0x02}, false},  // X710: module 5
      {{0x8086, 0x1592, 0x8086, 0x0002, 0x02}, true},   // E810: module 7
      {{0x8086, 0x1A38, 0x8086, 0x0000, 0x00}, true},   // no module
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.fn.device);
    Start({c.fn}, 0x00010040);
    EXPECT_EQ(_NalFindModuleForLocation(Location(0), nullptr), c.fn.device != 0x1A38);
    firmware_.Stop();
    const std::string log = firmware_.Log();
    EXPECT_EQ(log.find("Entering fm10k_set_mac_type\n") != std::string::npos, c.module_six_asked) << log;
    if (c.module_six_asked) {
      char line[64];
      snprintf(line, sizeof(line), "fm10k_set_mac_type: Unsupported device id: %x\n\n", c.fn.device);
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    std::filesystem::remove(firmware_.bench() / "DEDAD.LOG");
  }
}

}  // namespace
