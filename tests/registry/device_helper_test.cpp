// Device helpers beside the registry: port I/O base, flash ID validation,
// identity copies and virtual-function locations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/efi2/nalos.h"
#include "src/module_i.h"
#include "src/base/nalstatus.h"

namespace {

// Builds devices and locations by hand and checks what the helpers read from them, with no
// hardware involved. Devices start zeroed and get just the fields a helper needs, such as a BAR
// list or the five IDs. Virtual-function locations are assembled byte by byte, then passed to the
// recognition check, the support check and the device information calls. Flash IDs go through a
// table of cases, and the driverless queries are expected to answer false.
NAL_DEVICE DeviceWithBars(std::initializer_list<NAL_DEVICE_BAR> bars) {
  NAL_DEVICE device;
  memset(&device, 0, sizeof(device));
  device.Signature = NAL_DEVICE_SIGNATURE;
  // BarCount is also the next free index, so the BARs keep the order of the list, which matters to
  // a search for the first one of a type.
  for (const NAL_DEVICE_BAR &bar : bars) device.Bars[device.BarCount++] = bar;
  return device;
}

TEST(PortIoAddress, LowSixteenBitsOfTheFirstIoBar) {
  // Starts at a value no case expects, so a call that leaves it unwritten fails the comparison.
  uint16_t address = 0xFFFF;
  const NAL_DEVICE twoIo =
      DeviceWithBars({{NAL_BAR_TYPE_MEMORY, 0xF7A00000}, {NAL_BAR_TYPE_IO, 0x1E020}, {NAL_BAR_TYPE_IO, 0xE040}});
  EXPECT_EQ(NalGetPortIoAddress(nullptr, &twoIo, &address), NAL_SUCCESS);
  // The memory BAR is passed over and 0x1E020 is cut to its low sixteen bits, 0xE020. The second
  // I/O BAR, 0xE040, has no influence.
  EXPECT_EQ(address, 0xE020);
  const NAL_DEVICE memoryOnly = DeviceWithBars({{NAL_BAR_TYPE_MEMORY, 0xF7A00000}});
  // Having no I/O BAR is not an error: the status is success and the address is set to 0,
  // replacing the 0xE020 left from above. Callers must test the address, not just the status.
  EXPECT_EQ(NalGetPortIoAddress(nullptr, &memoryOnly, &address), NAL_SUCCESS);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(NalGetPortIoAddress(nullptr, nullptr, &address), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalGetPortIoAddress(nullptr, &twoIo, nullptr), NAL_INVALID_PARAMETER);
}

struct FlashIdCase {
  uint16_t id;
  NAL_STATUS status;
  const char *name;
};

class FlashIdValidation : public ::testing::TestWithParam<FlashIdCase> {};

// The name starts as "stale" to prove that a refused ID also sets it, to an empty string.
TEST_P(FlashIdValidation, NoFlashIdsAreRefusedOthersNamed) {
  const FlashIdCase &c = GetParam();
  const char *name = "stale";
  EXPECT_EQ(NalValidateFlashId(c.id, &name), c.status);
  EXPECT_STREQ(name, c.name);
  // The name is optional; passing NULL for it must not change the status.
  EXPECT_EQ(NalValidateFlashId(c.id, nullptr), c.status);
}

// Five values are refused as meaning that no flash is there. An ID that is merely not known by
// name, such as 0x1234, still succeeds and gets the generic name, so success does not mean that
// the part was identified.
INSTANTIATE_TEST_SUITE_P(Ids, FlashIdValidation,
                         ::testing::Values(FlashIdCase{0x0000, NAL_FLASH_DOES_NOT_EXIST, ""},
                                           FlashIdCase{0x9090, NAL_FLASH_DOES_NOT_EXIST, ""},
                                           FlashIdCase{0x9292, NAL_FLASH_DOES_NOT_EXIST, ""},
                                           FlashIdCase{0xE700, NAL_FLASH_DOES_NOT_EXIST, ""},
                                           FlashIdCase{0xFFFF, NAL_FLASH_DOES_NOT_EXIST, ""},
                                           FlashIdCase{0x1F65, NAL_SUCCESS, "Atmel 25F512"},
                                           FlashIdCase{0xFDFD, NAL_SUCCESS, "Generic JEDEC Flash"},
                                           FlashIdCase{0x1234, NAL_SUCCESS, "Generic JEDEC Flash"}));

// The five values all differ, so a copy that mixed up two fields would be noticed.
TEST(DeviceIds, CopiedFromTheDeviceInformation) {
  NAL_DEVICE device;
  memset(&device, 0, sizeof(device));
  device.VendorId = 0x8086;
  device.DeviceId = 0x1563;
  device.SubsystemVendorId = 0x1028;
  device.SubsystemId = 0x1FA8;
  device.RevisionId = 0x01;
  NAL_DEVICE_IDS ids;
  ASSERT_EQ(NalGetDeviceIdsFromNalDevice(&device, &ids), NAL_SUCCESS);
  EXPECT_EQ(ids.VendorId, 0x8086);
  EXPECT_EQ(ids.DeviceId, 0x1563);
  EXPECT_EQ(ids.SubsystemVendorId, 0x1028);
  EXPECT_EQ(ids.SubsystemId, 0x1FA8);
  EXPECT_EQ(ids.RevisionId, 0x01);
  EXPECT_EQ(NalGetDeviceIdsFromNalDevice(nullptr, &ids), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalGetDeviceIdsFromNalDevice(&device, nullptr), NAL_INVALID_PARAMETER);
}

// A location of the families' virtual-function code: signature, module number
// in bytes 12-13, marker 1 in byte 14.
NAL_DEVICE_LOCATION VirtualFunctionLocation(uint16_t module) {
  NAL_DEVICE_LOCATION location;
  // Clears every byte first, so that those not set below have a fixed value.
  memset(&location, 0, sizeof(location));
  location.Address = NalMakeLocationAddress(0, 3, 0, 1);
  location.Signature = NAL_DEVICE_SIGNATURE;
  uint8_t *bytes = reinterpret_cast<uint8_t *>(&location);
  // Copied as bytes because the module number is placed by offset and not through a named field;
  // it keeps the byte order of the machine.
  memcpy(bytes + 12, &module, sizeof(module));
  bytes[14] = 1;
  return location;
}

TEST(VirtualFunctionLocations, AreRecognisedAndLeftToCodeThisSystemDoesNotCarry) {
  EXPECT_TRUE(_NalIsVirtualFunctionLocation(VirtualFunctionLocation(0)));
  NAL_DEVICE_LOCATION scanned = VirtualFunctionLocation(0);
  // Just the signature changes, which shows that module number and marker alone do not make a
  // virtual-function location.
  scanned.Signature = 0;
  EXPECT_FALSE(_NalIsVirtualFunctionLocation(scanned));
  // Recognising a location is separate from supporting it: even the module named in the location
  // answers false.
  EXPECT_FALSE(_NalIsDeviceSupportedByModule(VirtualFunctionLocation(0), 0));
  EXPECT_FALSE(_NalIsDeviceSupportedByModule(VirtualFunctionLocation(3), 3));
  // Left uninitialised, as just the returned statuses are looked at.
  NAL_DEVICE device;
  EXPECT_EQ(NalGetDeviceInformation(VirtualFunctionLocation(0), &device), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalGetDeviceInformation(VirtualFunctionLocation(3), &device), NAL_NOT_IMPLEMENTED);
  // No other module owns such locations.
  EXPECT_EQ(NalGetDeviceInformation(VirtualFunctionLocation(5), &device), NAL_INVALID_PARAMETER);
  // The builders of the two modules that own them, by name.
  EXPECT_EQ(_NalModule0GetVirtualDeviceInformation(VirtualFunctionLocation(0), &device), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalModule3GetVirtualDeviceInformation(VirtualFunctionLocation(3), &device), NAL_NOT_IMPLEMENTED);
  // 10 is not a module number, so it is refused as a bad parameter, unlike modules 0 and 3, which
  // report that the function is not implemented.
  EXPECT_EQ(_NalGetVirtualDeviceInformationByModule(VirtualFunctionLocation(3), 10, &device), NAL_INVALID_PARAMETER);
}

// The registry's helper and the OS layer's answer alike, each for its own
// callers: the NAL never runs over a base driver here.
TEST(DriverlessMode, IsNeverOnAtEitherLayer) {
  EXPECT_FALSE(NalIsDriverlessMode());
  EXPECT_FALSE(_NalIsDriverlessMode());
}

}  // namespace
