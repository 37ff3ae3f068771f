// The DDP package commands of the simulated E810 firmware: a driver takes the
// global-configuration resource, downloads the package's ICE-segment buffers
// one by one, and can later upload the sections the device runs with and list
// the active package. The package lives in the firmware's RAM: a power cycle
// or a controller-wide reset drops it.
//
// A package buffer is 4096 bytes: 0-1 section count n, 2-3 end of the data,
// then n 8-byte section entries (u32 type, u16 offset from the buffer's start,
// u16 size); every section lies inside the buffer after the entries. A buffer
// whose first section type has bit 31 set holds signing data and is never
// downloaded. The metadata section (type 1) holds the version (4 bytes, most
// significant level first), the name (32 bytes) and a 32-bit value.
//
// Commands (bytes of the 32-byte descriptor):
//   0x0008/0x0009 resource 4   the global-configuration lock: status word at
//                        28-29: 0 granted (20-23 the hold time), 1 held by
//                        another function (20-23 the time left), 2 no work
//                        to do (a package is already loaded)
//   0x0C40 download      4096-byte buffer (0x0400); byte 16 bit 0: the last
//                        buffer, which makes the package active. Needs the
//                        lock (else 1); a loaded package: 13; a buffer that
//                        does not parse: 14 with 24-27 the byte offset of the
//                        fault. A failed download drops what came before it.
//   0x0C41 upload        4096-byte buffer holding a section table; the answer
//                        fills every section with the active package's data
//                        of that type (the last downloaded section of a type
//                        wins); no active package or an unknown type: 2
//   0x0C43 package list  buffer: u32 count, then 48-byte entries (0-3
//                        version, 4-35 name, 36-39 value, 40 active, 41
//                        active at boot, 42 in NVM, 43 modified); count 0
//                        without a package; a buffer too small: 9
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_firmware_base.h"
#include "sim/models/e810/e810_firmware.h"

namespace sim::e810 {

constexpr uint16_t kOpDownloadPackage = 0x0C40;
constexpr uint16_t kOpUploadSection = 0x0C41;
constexpr uint16_t kOpPackageList = 0x0C43;
constexpr uint32_t kPackageBufferBytes = 4096;
constexpr uint32_t kPackageListEntryBytes = 48;
constexpr uint16_t kGlobalConfigGranted = 0, kGlobalConfigBusy = 1, kGlobalConfigNoWork = 2;

class PackageFirmware : public GlobalConfigLock {
 public:
  explicit PackageFirmware(ControllerStats *stats) : stats_(stats) {}
  void Attach(Firmware *firmware);
  // Power cycle or controller-wide reset: the package and the lock are gone.
  void Reset();
  bool loaded() const { return loaded_; }

  uint16_t Request(uint32_t function, uint32_t hold_ms, uint64_t now_us, uint32_t *time_ms) override;
  void Release(uint32_t function) override;

 private:
  struct Section {
    uint32_t type;
    uint16_t offset;
    uint16_t size;
  };
  // The section table of a buffer; false with the offset of the fault.
  static bool ParseBuffer(const std::vector<uint8_t> &buf, std::vector<Section> *sections, uint32_t *fault);
  bool Holds(uint32_t function, uint64_t now_us) const;
  void Download(aq::FirmwareBase::Ctx &c);
  void Upload(aq::FirmwareBase::Ctx &c);
  void List(aq::FirmwareBase::Ctx &c);

  ControllerStats *stats_;
  bool loaded_ = false;
  std::map<uint32_t, std::vector<uint8_t>> sections_;  // the active package, by type
  std::map<uint32_t, std::vector<uint8_t>> pending_;   // a download under way
  int holder_ = -1;
  uint64_t held_until_us_ = 0;
};

}  // namespace sim::e810
