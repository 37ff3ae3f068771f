// The simulated IOMMU. DMA buffers come from PCI I/O AllocateBuffer (host
// memory below 4 GiB); Map gives each mapping a fresh device-address window
// that is never reused, so a device address is never a host address and a
// stale one stays dead. A window keeps the host address's low 21 bits, so
// alignments up to 2 MiB look the same on both sides, while a family that
// programs a host address into a device reaches nothing.
//
// Models reach DMA memory only through their controller's Iommu view: an
// access outside a live mapping made through one of the controller's own
// functions, or while none of its functions has bus mastering enabled, fails
// and is recorded as a DMA fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace sim {

class DmaSpace {
 public:
  static constexpr uint64_t kFirstDeviceAddress = 0x000000C000000000ull;
  static constexpr uint64_t kWindowGranule = 2ull << 20;

  DmaSpace() = default;
  DmaSpace(const DmaSpace &) = delete;
  DmaSpace &operator=(const DmaSpace &) = delete;
  ~DmaSpace();

  void *AllocateBuffer(size_t pages, size_t controller);
  bool FreeBuffer(void *host, size_t pages);
  // Whether [host, host + bytes) lies in one buffer from AllocateBuffer.
  bool IsBuffer(const void *host, size_t bytes) const;

  // Maps [host, host + bytes) for a controller; returns the mapping token.
  void *Map(size_t controller, void *host, size_t bytes, uint64_t *device_address);
  bool Unmap(void *token);

  bool Read(size_t controller, uint64_t device_address, void *out, size_t length);
  bool Write(size_t controller, uint64_t device_address, const void *in, size_t length);

  // Records a fault found outside Read/Write (bus mastering off, misuse).
  void RecordFault(const std::string &what);

  uint64_t FaultCount() const { return faults_.size(); }
  const std::vector<std::string> &Faults() const { return faults_; }
  size_t LiveBuffers() const { return buffers_.size(); }
  size_t LiveMappings() const { return mappings_.size(); }

 private:
  struct Buffer {
    size_t pages;
    size_t controller;
  };
  struct Mapping {
    size_t controller;
    uint8_t *host;
    size_t bytes;
    uint64_t device_address;
  };
  Mapping *Find(size_t controller, uint64_t device_address, size_t length, const char *access);

  std::map<uintptr_t, Buffer> buffers_;                  // by host address
  std::map<void *, std::unique_ptr<Mapping>> mappings_;  // by token
  uint64_t next_window_ = kFirstDeviceAddress;
  std::vector<std::string> faults_;
};

// One controller's view, handed to its model as ModelContext::iommu.
class ControllerIommu : public Iommu {
 public:
  ControllerIommu(DmaSpace *space, size_t controller, std::function<bool()> bus_master_enabled)
      : space_(space), controller_(controller), bus_master_enabled_(std::move(bus_master_enabled)) {}
  bool DmaRead(uint64_t device_address, void *out, size_t length) override;
  bool DmaWrite(uint64_t device_address, const void *in, size_t length) override;

 private:
  bool BusMasterCheck(uint64_t device_address, const char *access);
  DmaSpace *space_;
  size_t controller_;
  std::function<bool()> bus_master_enabled_;
};

}  // namespace sim
