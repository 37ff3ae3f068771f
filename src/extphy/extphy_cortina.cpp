// The Cortina PHY, found by its identification word over MDIO or I2C and
// then reached at the address it answered on, and the firmware version words
// of the Cortina and Coppervale PHYs.
#include <stdio.h>

#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

namespace {

// Finds a PHY whose register 0 reads 997, over MDIO or I2C, and records its address and EEPROM
// data in the adapter's ExternalPhy record. The register accessors then work from that record: the
// MDIO ones select the stored address before each transfer, the I2C ones pass it along with the
// transfer. Asking for the address starts a new detection, except while the file-wide flag
// g_CortinaDetecting says that an MDIO detection is running. The version functions split register
// words into values tagged with a valid bit, and one shared formatter strips the tags and prints
// them.
constexpr uint32_t kMdioAddresses = 32;
constexpr uint32_t kI2cLastAddress = 254;
constexpr uint32_t kVersionTextValues = 3;
constexpr NAL_DEBUG_MASK kDebugDetected = 0x200;
constexpr const char *kCantReadVersion = "ERROR: Can't read PHY global control 2 register.\n";

// Set while a Cortina detection runs: the detection asks the PHY address,
// and the address query may itself run the detection.
constinit bool g_CortinaDetecting = false;

NAL_EXTERNAL_PHY_DATA &PhyData(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->ExternalPhy; }

// Common ending of both detections. The address is kept in 8 bits, which holds the largest value a
// scan passes (254). The EEPROM size is a fixed constant and is not measured.
NAL_STATUS CortinaFound(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  NAL_EXTERNAL_PHY_DATA &phy = PhyData(Handle);
  phy.PhyEepromPresent = 1;
  phy.PhyEepromSize = NAL_CORTINA_EEPROM_SIZE;
  phy.ExternalPhyAddress = (uint8_t)Address;
  NalDebugPrint(kDebugDetected, "Detected Cortina PHY at address 0x%04X\n", Address);
  return NAL_SUCCESS;
}

// Tries the address already selected, then selects 0 to 31 in turn. On success the PHY's own
// address stays selected, so register accesses that follow reach it. A failure to select an
// address ends the scan at once, unlike a failed read.
NAL_STATUS DetectMdio(NAL_ADAPTER_HANDLE Handle) {
  // The identifier read refreshes the family's view of the PHY; nothing may
  // answer at the current address, which the scan below is for.
  uint32_t id = 0;
  NalGetPhyId(Handle, &id);
  uint16_t value = 0;
  NAL_STATUS status = NalReadPhyRegister16Ex(Handle, 0, NAL_CORTINA_ID_REGISTER, &value);
  if (status == NAL_SUCCESS && value == NAL_CORTINA_ID) return CortinaFound(Handle, NalGetPhyAddress(Handle));
  // An address where nothing answers is no failure of the scan; the last
  // read's failure is its answer only when no address answered at all.
  NAL_STATUS last = NAL_HARDWARE_FAILURE;
  for (uint32_t address = 0; address < kMdioAddresses; address++) {
    status = NalSetPhyAddress(Handle, address);
    if (status != NAL_SUCCESS) return status;
    status = NalReadPhyRegister16Ex(Handle, 0, NAL_CORTINA_ID_REGISTER, &value);
    if (status == NAL_SUCCESS && value == NAL_CORTINA_ID) return CortinaFound(Handle, address);
    // A read that succeeds with some other word must not leave a success status behind, so it
    // counts as NAL_HARDWARE_FAILURE. Each pass overwrites the previous result, so address 31
    // decides what is returned.
    last = status != NAL_SUCCESS ? status : NAL_HARDWARE_FAILURE;
  }
  NalDebugPrint(NAL_DEBUG_EXTPHY, "Unable to detect Cortina PHY!\n");
  return last;
}

// Folds a failed transfer and a wrong identification word into the same false, so the I2C scan
// simply moves on to the next address in both cases.
bool IsCortinaAt(NAL_ADAPTER_HANDLE Handle, uint8_t Address) {
  uint16_t value = 0;
  return NalReadI2CCombined(Handle, NAL_CORTINA_ID_REGISTER, &value, Address) == NAL_SUCCESS && value == NAL_CORTINA_ID;
}

// Versions fills up to five words and Count chooses the format: 3 prints three values, anything
// else prints all five. The numbers are hexadecimal, so the words 1, 2 and 0x34 give "1.2.34".
NAL_STATUS VersionString(NAL_STATUS (*Versions)(NAL_ADAPTER_HANDLE, uint32_t, uint32_t *), NAL_ADAPTER_HANDLE Handle,
                         uint32_t Selector, char *Text, uint32_t TextSize, uint32_t Count) {
  if (Text == nullptr || TextSize == 0) return NAL_INVALID_PARAMETER;
  // The zeroes matter: _NalCortinaGetPhyFirmwareVersionEx only clears a bit in the last two words,
  // and so reads them first.
  uint32_t v[NAL_PHY_VERSION_VALUES] = {};
  // A version that cannot be read leaves the caller's text as it was.
  if (Versions(Handle, Selector, v) != NAL_SUCCESS) return NAL_SUCCESS;
  // Without this the valid bit would be printed too, and a value of 1 would appear as 80000001.
  for (uint32_t &value : v) value &= ~NAL_PHY_VERSION_VALID;
  if (Count == kVersionTextValues) {
    // snprintf cuts text that does not fit and still terminates it, which needs the nonzero
    // TextSize checked above. A cut text is still reported as success.
    snprintf(Text, TextSize, "%X.%X.%X", v[0], v[1], v[2]);
  } else {
    snprintf(Text, TextSize, "%X.%X.%X.%X.%X", v[0], v[1], v[2], v[3], v[4]);
  }
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalCortinaDetectMdioPhyEeprom(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalCortinaDetectMdioPhyEeprom");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // DetectMdio has several returns, so the flag is set and cleared around the single call here.
  // Returning between the two assignments would leave it set, and later address queries would no
  // longer detect.
  g_CortinaDetecting = true;
  NAL_STATUS status = DetectMdio(Handle);
  g_CortinaDetecting = false;
  return status;
}

// Probes 0xBE first, then every even address. Each probe carries its own address, so nothing has
// to be selected beforehand as in the MDIO scan. When no probe matches, the answer is
// NAL_HARDWARE_FAILURE, whatever errors the transfers gave.
NAL_STATUS _NalCortinaDetectI2CPhyEeprom(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalCortinaDetectI2CPhyEeprom");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (IsCortinaAt(Handle, NAL_CORTINA_I2C_ADDRESS)) return CortinaFound(Handle, NAL_CORTINA_I2C_ADDRESS);
  // The lowest bit of an 8-bit I2C address is the read/write flag, hence the step of 2. The
  // counter is wider than 8 bits so that it can go from 254 to 256 and end the loop; a uint8_t
  // would wrap to 0 and run forever.
  for (uint32_t address = 0; address <= kI2cLastAddress; address += 2) {
    if (IsCortinaAt(Handle, (uint8_t)address)) return CortinaFound(Handle, address);
  }
  NalDebugPrint(NAL_DEBUG_EXTPHY, "Unable to detect Cortina PHY!\n");
  return NAL_HARDWARE_FAILURE;
}

NAL_STATUS _NalCortinaReadMdioPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  _NalExtPhyEnter("_NalCortinaReadMdioPhyRegister16");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The selection is repeated for each access because other code, a scan for instance, may have
  // selected another address since. The stored address is meaningful only after a successful
  // detection.
  NAL_STATUS status = NalSetPhyAddress(Handle, PhyData(Handle).ExternalPhyAddress);
  if (status != NAL_SUCCESS) return status;
  return NalReadPhyRegister16Ex(Handle, 0, Register, Value);
}

NAL_STATUS _NalCortinaWriteMdioPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  _NalExtPhyEnter("_NalCortinaWriteMdioPhyRegister16");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // If the selection fails nothing is written, so the value cannot land in whatever PHY was
  // selected before.
  NAL_STATUS status = NalSetPhyAddress(Handle, PhyData(Handle).ExternalPhyAddress);
  if (status != NAL_SUCCESS) return status;
  return NalWritePhyRegister16Ex(Handle, 0, Register, Value);
}

NAL_STATUS _NalCortinaReadI2CPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  _NalExtPhyEnter("_NalCortinaReadI2CPhyRegister16");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // Register is sent as 16 bits, so callers must keep it below 0x10000. No selection step is
  // needed, since the stored address travels with the transfer.
  return NalReadI2CCombined(Handle, (uint16_t)Register, Value, PhyData(Handle).ExternalPhyAddress);
}

NAL_STATUS _NalCortinaWriteI2CPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  _NalExtPhyEnter("_NalCortinaWriteI2CPhyRegister16");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  return NalWriteI2CCombined(Handle, (uint16_t)Register, Value, PhyData(Handle).ExternalPhyAddress);
}

// Device is ignored, as the I2C access has no place for it: every Device value reaches the same
// register. The called function checks the handle.
NAL_STATUS _NalCortinaReadI2CPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                             uint16_t *Value) {
  _NalExtPhyEnter("_NalCortinaReadI2CPhyRegister16Ex");
  return _NalCortinaReadI2CPhyRegister16(Handle, Register, Value);
}

NAL_STATUS _NalCortinaWriteI2CPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                              uint16_t Value) {
  _NalExtPhyEnter("_NalCortinaWriteI2CPhyRegister16Ex");
  return _NalCortinaWriteI2CPhyRegister16(Handle, Register, Value);
}

// Each call outside an MDIO detection detects again. The status of that detection is dropped, so
// after a failed one the caller gets the address recorded last. 0xFFFFFFFF for a bad handle cannot
// be confused with a stored address, which has only 8 bits.
uint32_t _NalCortinaGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalCortinaGetPhyAddress");
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0xFFFFFFFFu;
  if (!g_CortinaDetecting) {
    uint32_t detection[3] = {};
    NalDetectPhyEeprom(Handle, detection);
  }
  return PhyData(Handle).ExternalPhyAddress;
}

NAL_STATUS _NalCortinaGetPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version) {
  _NalExtPhyEnter("_NalCortinaGetPhyFirmwareVersion");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Version == nullptr) return NAL_INVALID_PARAMETER;
  uint32_t (*address)(NAL_ADAPTER_HANDLE) = _NalHandleToStructurePointer(Handle)->Functions.NalGetPhyAddress;
  if (address == nullptr) {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "%s", kCantReadVersion);
    return NAL_NOT_IMPLEMENTED;
  }
  // Called for its effect, and the returned address is dropped. With _NalCortinaGetPhyAddress in
  // the slot it runs a detection, which over MDIO leaves the found PHY selected for the read
  // below.
  address(Handle);
  return _NalExtPhyRead(Handle, 0, NAL_CORTINA_FIRMWARE_REGISTER, Version, kCantReadVersion);
}

// Splits the word into 4, 4 and 8 bits: 0x1234 gives 1, 2 and 0x34, each with bit 31 set. Versions
// must have room for five words and is changed only after a successful read.
NAL_STATUS _NalCortinaGetPhyFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Versions) {
  _NalExtPhyEnter("_NalCortinaGetPhyFirmwareVersionEx");
  if (Versions == nullptr || Selector != 0) return NAL_INVALID_PARAMETER;
  uint16_t version = 0;
  NAL_STATUS status = _NalCortinaGetPhyFirmwareVersion(Handle, &version);
  if (status != NAL_SUCCESS) return status;
  Versions[0] = (uint32_t)(version >> 12) | NAL_PHY_VERSION_VALID;
  Versions[1] = (uint32_t)((version >> 8) & 0xF) | NAL_PHY_VERSION_VALID;
  Versions[2] = (uint32_t)(version & 0xFF) | NAL_PHY_VERSION_VALID;
  // Only the valid bit is cleared; the other bits keep what the caller had there, so the last two
  // words must be initialized before the call.
  Versions[3] &= ~NAL_PHY_VERSION_VALID;
  Versions[4] &= ~NAL_PHY_VERSION_VALID;
  return NAL_SUCCESS;
}

// A Selector other than 0 is refused inside the Ex function, which VersionString turns into
// NAL_SUCCESS with Text unchanged. Callers should therefore preset Text.
NAL_STATUS _NalCortinaGetPhyFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, char *Text,
                                                  uint32_t TextSize) {
  _NalExtPhyEnter("_NalCortinaGetPhyFirmwareVersionString");
  return VersionString(_NalCortinaGetPhyFirmwareVersionEx, Handle, Selector, Text, TextSize, kVersionTextValues);
}

// Reads all three registers before storing anything, so a failure leaves Versions unchanged. For a
// = 0x0203, b = 0x0045 and c = 0x0006 the values are 2, 3, 4, 5 and 6, which the string function
// prints as "2.3.4.5.6".
NAL_STATUS _NalCoppervaleGetPhyFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Versions) {
  _NalExtPhyEnter("_NalCoppervaleGetPhyFirmwareVersionEx");
  if (Versions == nullptr || Selector != 0) return NAL_INVALID_PARAMETER;
  constexpr const char *kCantRead = "Can't read PHY firmware version register.\n";
  uint16_t a = 0, b = 0, c = 0;
  NAL_STATUS status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_FIRMWARE_VERSION, &a, kCantRead);
  if (status == NAL_SUCCESS)
    status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_COPPERVALE_VERSION_B, &b, kCantRead);
  if (status == NAL_SUCCESS)
    status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_COPPERVALE_VERSION_C, &c, kCantRead);
  if (status != NAL_SUCCESS) return status;
  Versions[0] = (uint32_t)(a >> 8) | NAL_PHY_VERSION_VALID;
  Versions[1] = (uint32_t)(a & 0xFF) | NAL_PHY_VERSION_VALID;
  // Only the low byte of b and of c is used; their upper bytes are dropped.
  Versions[2] = (uint32_t)((b >> 4) & 0xF) | NAL_PHY_VERSION_VALID;
  Versions[3] = (uint32_t)(b & 0xF) | NAL_PHY_VERSION_VALID;
  Versions[4] = (uint32_t)(c & 0xFF) | NAL_PHY_VERSION_VALID;
  return NAL_SUCCESS;
}

NAL_STATUS _NalCoppervaleGetPhyFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, char *Text,
                                                     uint32_t TextSize) {
  _NalExtPhyEnter("_NalCoppervaleGetPhyFirmwareVersionString");
  return VersionString(_NalCoppervaleGetPhyFirmwareVersionEx, Handle, Selector, Text, TextSize, NAL_PHY_VERSION_VALUES);
}
