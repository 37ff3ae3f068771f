// Basic types shared by every layer of the NAL, the CUDL and the tool.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t NAL_STATUS;    // 0 success, 1 invalid parameter, else severity|facility|code
typedef uint64_t NAL_MAC_TYPE;  // (module id << 16) + family index; 0 unsupported
typedef uint32_t NAL_INIT_FLAGS;
typedef uint32_t NAL_MODULE_ID;
typedef uint32_t NAL_DEBUG_MASK;
typedef uint64_t NAL_ADAPTER_HANDLE;  // the address of the adapter's record; 0 is never valid

// Init flag bits (NAL_INIT_FLAGS).
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_PCI_CSR_ACCESS = 0x00000002u;      // registers through the config-space window
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_IO_PORT_ACCESS = 0x00000004u;      // registers through I/O ports
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_REFUSE_EXCLUSIVE = 0x00001000u;    // refuse a device whose memory a driver holds
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_FORCED_BASE_DRIVER = 0x00002000u;  // lifts the refusal; never stored
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_SETUP_PCI_COMMAND = 0x08000000u;
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_STOP_DRIVERS = 0x10000000u;
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_NVM = 0x20000000u;    // NVM slots and MAC read
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_FLASH = 0x40000000u;  // identify the flash
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_TXRX = 0x80000000u;   // start transmit and receive

// Status composition: severity in bits 31-30, facility in bits 27-16, code in 15-0.
constexpr uint32_t NAL_SEVERITY_ERROR = 0xC0000000u;
constexpr uint32_t NAL_SEVERITY_WARNING = 0x00000000u;
constexpr uint32_t NAL_FACILITY_NAL = 0x086A0000u;
constexpr uint32_t NAL_FACILITY_CUDL = 0x086B0000u;
constexpr uint32_t NAL_FACILITY_FURTHER = 0x086C0000u;
constexpr NAL_STATUS NalMakeStatus(uint32_t severity, uint32_t facility, uint32_t code) {
  return severity | facility | (code & 0xFFFFu);
}

// Success and the invalid-parameter answer; every other code is named in
// nalstatus.h.
constexpr NAL_STATUS NAL_SUCCESS = 0x00000000u;
constexpr NAL_STATUS NAL_INVALID_PARAMETER = 0x00000001u;

constexpr uint32_t NAL_DEVICE_SIGNATURE = 0xA55A5AA5u;

// Where one PCI function sits. The packed address holds bus in bits 0-7, device
// in 8-12, function in 13-15 and segment in 24-31; the signature marks a
// location that came from the PCI scan, whose last field is then the function's
// PCI I/O interface.
#pragma pack(push, 1)
typedef struct {
  uint32_t Address;
  uint32_t Signature;
  void *PciIo;
} NAL_DEVICE_LOCATION;
#pragma pack(pop)
static_assert(sizeof(NAL_DEVICE_LOCATION) == 16, "NAL_DEVICE_LOCATION layout");

constexpr uint32_t NalLocationBus(uint32_t address) { return address & 0xFFu; }
constexpr uint32_t NalLocationDevice(uint32_t address) { return (address >> 8) & 0x1Fu; }
constexpr uint32_t NalLocationFunction(uint32_t address) { return (address >> 13) & 0x7u; }
constexpr uint32_t NalLocationSegment(uint32_t address) { return (address >> 24) & 0xFFu; }
constexpr uint32_t NalMakeLocationAddress(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  return (bus & 0xFFu) | ((device & 0x1Fu) << 8) | ((function & 0x7u) << 13) | ((segment & 0xFFu) << 24);
}

constexpr uint32_t NAL_BAR_TYPE_IO = 1;
constexpr uint32_t NAL_BAR_TYPE_MEMORY = 2;
constexpr uint32_t NAL_MAX_BARS = 6;

#pragma pack(push, 1)
typedef struct {
  uint32_t Type;  // NAL_BAR_TYPE_IO or NAL_BAR_TYPE_MEMORY
  uint64_t Address;
} NAL_DEVICE_BAR;

// The device information of one PCI function (packed).
typedef struct {
  uint32_t Signature;
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemId;
  uint16_t SubsystemVendorId;
  uint8_t RevisionId;
  uint32_t BaseClass;
  uint8_t SubClass;
  uint32_t BarCount;
  NAL_DEVICE_BAR Bars[NAL_MAX_BARS];
  uint8_t Present;  // set to 1
  uint32_t InterruptLine;
  uint8_t Reserved[24];
  NAL_DEVICE_LOCATION Location;
  uint8_t Reserved2;
} NAL_DEVICE;

// Vendor, device, subsystem vendor, subsystem and revision of a device.
typedef struct {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
} NAL_DEVICE_IDS;
#pragma pack(pop)

// An image of a function's configuration header: 64 dwords, of which usually
// only the first 16 are read.
typedef struct {
  uint32_t Dword[64];
} PCI_DEVICE;
static_assert(sizeof(PCI_DEVICE) == 256, "PCI_DEVICE layout");
