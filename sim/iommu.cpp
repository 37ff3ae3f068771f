/*
 * Hands out host buffers, gives mappings of host memory their own device-address windows, and
 * copies data for simulated controllers. A controller's access passes the bus-master check in its
 * ControllerIommu, then DmaSpace looks for a mapping that covers the whole range and belongs to
 * that controller, and only then copies. A refused access returns false, moves no data and adds a
 * line to the shared fault list. Buffers and mappings are kept in separate tables, which meet when
 * a buffer is freed: mappings still over it are dropped with it.
 */
#include "sim/iommu.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sim/low_memory.h"

namespace sim {

namespace {
std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIX64, value);
  return text;
}
}  // namespace

DmaSpace::~DmaSpace() {
  mappings_.clear();
  for (auto &[host, buffer] : buffers_) UnmapLowPages(reinterpret_cast<void *>(host), buffer.pages * kPageSize);
}

void *DmaSpace::AllocateBuffer(size_t pages, size_t controller) {
  if (pages == 0 || pages > (1ull << 20)) return nullptr;
  void *host = MapLowPages(pages * kPageSize);
  if (host != nullptr) buffers_[reinterpret_cast<uintptr_t>(host)] = {pages, controller};
  return host;
}

// The page count must equal the allocated one, so a buffer can't be freed in part. False leaves
// everything as it was.
bool DmaSpace::FreeBuffer(void *host, size_t pages) {
  auto it = buffers_.find(reinterpret_cast<uintptr_t>(host));
  if (it == buffers_.end() || it->second.pages != pages) return false;
  const uint8_t *begin = static_cast<uint8_t *>(host);
  const uint8_t *end = begin + pages * kPageSize;
  // Must run before the pages go, or a later DMA access would copy through a host pointer to
  // unmapped memory. A mapping that overlaps the buffer by even one byte is recorded and dropped.
  for (auto m = mappings_.begin(); m != mappings_.end();) {
    if (m->second->host < end && m->second->host + m->second->bytes > begin) {
      RecordFault("buffer at host " + Hex(reinterpret_cast<uintptr_t>(host)) + " freed while mapped at device " +
                  Hex(m->second->device_address));
      m = mappings_.erase(m);
    } else {
      ++m;
    }
  }
  UnmapLowPages(host, pages * kPageSize);
  buffers_.erase(it);
  return true;
}

bool DmaSpace::IsBuffer(const void *host, size_t bytes) const {
  const uintptr_t address = reinterpret_cast<uintptr_t>(host);
  // The first buffer that starts above the address; the one before it is the only one that can
  // hold it.
  auto it = buffers_.upper_bound(address);
  if (it == buffers_.begin()) return false;
  --it;
  return address >= it->first && address + bytes <= it->first + it->second.pages * kPageSize;
}

void *DmaSpace::Map(size_t controller, void *host, size_t bytes, uint64_t *device_address) {
  const uint64_t low_bits = reinterpret_cast<uintptr_t>(host) & (kWindowGranule - 1);
  // Rounded up to whole granules, low bits included: 0x2000 bytes at offset 0x1FF000 reach
  // 0x201000, so the window takes 0x400000.
  const uint64_t window = (low_bits + bytes + kWindowGranule - 1) / kWindowGranule * kWindowGranule;
  auto mapping = std::make_unique<Mapping>();
  mapping->controller = controller;
  mapping->host = static_cast<uint8_t *>(host);
  mapping->bytes = bytes;
  mapping->device_address = next_window_ + low_bits;
  // A guard granule between windows: a run past the end of one mapping never
  // lands in the next.
  next_window_ += window + kWindowGranule;
  *device_address = mapping->device_address;
  void *token = mapping.get();
  mappings_[token] = std::move(mapping);
  return token;
}

bool DmaSpace::Unmap(void *token) { return mappings_.erase(token) == 1; }

DmaSpace::Mapping *DmaSpace::Find(size_t controller, uint64_t device_address, size_t length, const char *access) {
  for (auto &[token, mapping] : mappings_) {
    // The length is compared first so that the subtraction can't wrap. In a mapping of 0x1000
    // bytes, a 0x200-byte access may start at offset 0xE00 at the latest.
    if (device_address >= mapping->device_address && length <= mapping->bytes &&
        device_address - mapping->device_address <= mapping->bytes - length) {
      // Windows don't overlap, so no other mapping could match; another controller's mapping ends
      // in the same fault as none.
      if (mapping->controller != controller) break;
      return mapping.get();
    }
  }
  RecordFault(std::string(access) + " of " + std::to_string(length) + " bytes at device address " +
              Hex(device_address) + " outside the controller's live mappings");
  return nullptr;
}

bool DmaSpace::Read(size_t controller, uint64_t device_address, void *out, size_t length) {
  Mapping *mapping = Find(controller, device_address, length, "DMA read");
  if (mapping == nullptr) return false;
  std::memcpy(out, mapping->host + (device_address - mapping->device_address), length);
  return true;
}

bool DmaSpace::Write(size_t controller, uint64_t device_address, const void *in, size_t length) {
  Mapping *mapping = Find(controller, device_address, length, "DMA write");
  if (mapping == nullptr) return false;
  std::memcpy(mapping->host + (device_address - mapping->device_address), in, length);
  return true;
}

void DmaSpace::RecordFault(const std::string &what) { faults_.push_back(what); }

bool ControllerIommu::BusMasterCheck(uint64_t device_address, const char *access) {
  // Asked anew on each access, so a change in bus mastering counts from the next one. Without a
  // callback the check passes.
  if (bus_master_enabled_ && !bus_master_enabled_()) {
    space_->RecordFault(std::string(access) + " at device address " + Hex(device_address) +
                        " while bus mastering is disabled");
    return false;
  }
  return true;
}

bool ControllerIommu::DmaRead(uint64_t device_address, void *out, size_t length) {
  if (!BusMasterCheck(device_address, "DMA read")) return false;
  return space_->Read(controller_, device_address, out, length);
}

bool ControllerIommu::DmaWrite(uint64_t device_address, const void *in, size_t length) {
  if (!BusMasterCheck(device_address, "DMA write")) return false;
  return space_->Write(controller_, device_address, in, length);
}

}  // namespace sim
