/*
 * Builds simulated PCI functions from machine configuration and serves their configuration, memory
 * and I/O accesses. CreatePciController parses each function's BARs and vector count, and the
 * constructors turn these into a configuration space with its capability chain. Put sets a byte's
 * initial value and Writable its mask, which later decides what software can change; BAR registers
 * are instead computed from the stored address and size. Memory, I/O and the CSR window all end in
 * Load and Store, which share one byte map per function.
 */
#include "sim/models/common/pci_model.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"

namespace sim {

namespace {

constexpr uint64_t kDefaultBarSize = 128 * 1024;
constexpr int kDefaultMsixVectors = 64;

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

BarRequest FixedBar(int index, BarType type, uint64_t size) {
  BarRequest bar;
  bar.index = index;
  bar.info.present = true;
  bar.info.io = type == BarType::kIo;
  bar.info.is64 = type == BarType::kMem64;
  bar.info.size = size;
  return bar;
}

// Replaces the contents of `bars`. On failure the list may hold the entries accepted so far, so
// callers must not use it. `error` is written without a null test and must point to a string.
bool ParseBarRequests(const FunctionConfig &config, std::vector<BarRequest> *bars, std::string *error) {
  bars->clear();
  if (!config.raw.contains("bars")) {
    bars->push_back(FixedBar(0, BarType::kMem32, kDefaultBarSize));
    return true;
  }
  const nlohmann::json &list = config.raw["bars"];
  if (!list.is_array()) {
    *error = "\"bars\" must be a list";
    return false;
  }
  bool used[6] = {};
  for (const nlohmann::json &entry : list) {
    BarRequest bar;
    uint64_t number;
    if (!entry.is_object() || !entry.contains("index") || !JsonToNumber(entry["index"], &number) || number > 5) {
      *error = "each BAR needs an \"index\" from 0 to 5";
      return false;
    }
    bar.index = static_cast<int>(number);
    const std::string type = entry.value("type", std::string("mem32"));
    if (type != "mem32" && type != "mem64" && type != "io") {
      *error = "BAR " + std::to_string(bar.index) + ": \"type\" must be mem32, mem64 or io";
      return false;
    }
    bar.info.present = true;
    bar.info.io = type == "io";
    bar.info.is64 = type == "mem64";
    bar.prefetchable = !bar.info.io && entry.value("prefetchable", false);
    // The tests run left to right: the size is read before it is judged, and zero fails the
    // power-of-two test. This also protects the modulo by size in the base check below.
    if (!entry.contains("size") || !JsonToNumber(entry["size"], &bar.info.size) || !IsPowerOfTwo(bar.info.size) ||
        bar.info.size < (bar.info.io ? 4u : 16u) ||
        bar.info.size > (bar.info.io ? 0x100u : (bar.info.is64 ? (1ull << 40) : (1ull << 30)))) {
      *error = "BAR " + std::to_string(bar.index) +
               ": \"size\" must be a power of two (I/O 4-256 bytes, memory 16 bytes-1 GiB, 64-bit up to 1 TiB)";
      return false;
    }
    if (entry.contains("base")) {
      // A BAR may end exactly at 4 GiB: base 0xFFFE0000 with size 0x20000 adds up to 0x100000000
      // and passes. Only a 64-bit BAR may reach beyond that.
      if (!JsonToNumber(entry["base"], &bar.info.base) || bar.info.base % bar.info.size != 0 ||
          (!bar.info.is64 && bar.info.base + bar.info.size > 0x100000000ull) || bar.info.base == 0) {
        *error = "BAR " + std::to_string(bar.index) +
                 ": \"base\" must be a non-zero multiple of the size in its address space";
        return false;
      }
    }
    // This must come before the slots are marked, since a 64-bit BAR also takes the next slot and
    // `used` has just six.
    if (bar.info.is64 && bar.index == 5) {
      *error = "BAR 5 cannot hold a 64-bit BAR";
      return false;
    }
    // A 64-bit BAR at index 2 claims slots 2 and 3, so another entry for index 3 is refused,
    // whichever of the two comes first.
    const int last = bar.info.is64 ? bar.index + 1 : bar.index;
    for (int i = bar.index; i <= last; ++i) {
      if (used[i]) {
        *error = "BAR " + std::to_string(i) + " is given twice";
        return false;
      }
      used[i] = true;
    }
    bars->push_back(bar);
  }
  return true;
}

bool FunctionBars(const FunctionConfig &config, std::vector<BarRequest> family, std::vector<BarRequest> *bars,
                  std::string *error) {
  if (!config.raw.is_object() || !config.raw.contains("bars")) {
    *bars = std::move(family);
    return true;
  }
  // The parser reports into a local string, so `error` may be null here, and the caller's text
  // gets the function's location in front.
  std::string why;
  if (ParseBarRequests(config, bars, &why)) return true;
  if (error) *error = "function " + config.location + ": " + why;
  return false;
}

// Only the length is checked; text that is not 12 characters long comes back unchanged. The sum
// wraps at 48 bits, so FFFFFFFFFFFF plus 1 gives 000000000000.
std::string AddToMac(const std::string &mac, uint64_t n) {
  if (mac.size() != 12) return mac;
  const uint64_t value = (std::strtoull(mac.c_str(), nullptr, 16) + n) & 0xFFFFFFFFFFFFull;
  char text[16];
  std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(value));
  return text;
}

bool ParseMacAddress(const std::string &text, uint8_t out[6]) {
  if (text.size() != 12) return false;
  // Every character is checked before conversion because strtoul would accept signs and spaces and
  // stop quietly at other text. `out` stays untouched when the text is refused.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
  return true;
}

// The result points into `functions`, so it is valid only while that vector and its JSON stay
// alive and unchanged.
const nlohmann::json *ModelKey(const std::vector<FunctionConfig> &functions, const char *key) {
  for (const FunctionConfig &f : functions)
    if (f.raw.is_object() && f.raw.contains(key)) return &f.raw.at(key);
  return nullptr;
}

PciConfigSpace::PciConfigSpace(const FunctionConfig &config, const std::vector<BarRequest> &bars, int msix_vectors,
                               size_t function_index, size_t function_count, const std::string &mac, int msix_bar) {
  // Both arrays start zeroed, so a register without a Put reads zero and one without a Writable
  // ignores writes.
  Put(0x00, 2, config.vendor);
  Put(0x02, 2, config.device_id);
  Writable(0x04, 2, 0x0547);  // I/O, memory, bus master, parity, SERR, interrupt disable
  Put(0x06, 2, 0x0010);       // capability list
  Put(0x08, 1, config.revision);
  Put(0x09, 1, config.class_code & 0xFF);
  Put(0x0A, 1, (config.class_code >> 8) & 0xFF);
  Put(0x0B, 1, (config.class_code >> 16) & 0xFF);
  Writable(0x0C, 1, 0xFF);  // cache line size
  Put(0x0E, 1, function_count > 1 ? 0x80 : 0x00);
  Put(0x2C, 2, config.subsystem_vendor);
  Put(0x2E, 2, config.subsystem);
  Put(0x34, 1, kPowerManagement);
  Put(0x3C, 1, 0x0B);
  Writable(0x3C, 1, 0xFF);
  Put(0x3D, 1, 0x01);  // INTA

  for (const BarRequest &request : bars) {
    // A configured base travels only in the BarInfo. The BAR register itself starts with address
    // zero until software writes it.
    bars_[request.index] = request.info;
    uint8_t flags = request.info.io ? 0x1 : (request.info.is64 ? 0x4 : 0x0);
    if (request.prefetchable) flags |= 0x8;
    bar_flags_[request.index] = flags;
  }

  // Conventional capabilities: power management, MSI, MSI-X, PCI Express.
  const uint32_t after_msi = msix_vectors > 0 ? kMsiX : kPciExpress;
  // The second byte of each capability is the offset of the next: 0x40, 0x50, 0x70, 0xA0, then 0
  // as the end. With no MSI-X vectors, 0x50 links straight to 0xA0.
  Put(kPowerManagement + 0, 1, 0x01);
  Put(kPowerManagement + 1, 1, kMsi);
  Put(kPowerManagement + 2, 2, 0x0003);       // version 3
  Writable(kPowerManagement + 4, 2, 0x0103);  // power state, PME enable

  Put(kMsi + 0, 1, 0x05);
  Put(kMsi + 1, 1, after_msi);
  Put(kMsi + 2, 2, 0x0180);       // 64-bit addresses, per-vector masking
  Writable(kMsi + 2, 2, 0x0071);  // enable, multiple message enable
  Writable(kMsi + 4, 4, 0xFFFFFFFC);
  Writable(kMsi + 8, 4, 0xFFFFFFFF);
  Writable(kMsi + 12, 2, 0xFFFF);
  Writable(kMsi + 16, 4, 0x00000001);

  if (msix_vectors > 0) {
    // Table and pending bits in the first memory BAR, in its upper half.
    int table_bar = -1;
    // The lowest index wins, not the first entry in the list, since the configuration may give
    // BARs in any order.
    for (const BarRequest &request : bars) {
      if (!request.info.io && (table_bar < 0 || request.index < table_bar)) table_bar = request.index;
    }
    const uint64_t bar_size = table_bar >= 0 ? bars_[table_bar].size : 0;
    // The low three bits are cleared because the register holds the BAR number there. For a 128
    // KiB BAR with 64 vectors the table is at 0x10000 and, at 16 bytes an entry, the pending bits
    // follow at 0x10400.
    uint32_t table_offset = static_cast<uint32_t>(bar_size / 2) & ~7u;
    if (msix_bar >= 0) {
      table_bar = msix_bar;
      table_offset = 0;
    }
    Put(kMsiX + 0, 1, 0x11);
    Put(kMsiX + 1, 1, kPciExpress);
    // The field holds the vector count minus one, so 64 vectors are stored as 63 and the limit of
    // 2048 just fits in 11 bits.
    Put(kMsiX + 2, 2, static_cast<uint32_t>(msix_vectors - 1) & 0x7FF);
    Writable(kMsiX + 2, 2, 0xC000);  // enable, function mask
    const uint32_t bir = table_bar >= 0 ? static_cast<uint32_t>(table_bar) : 0;
    Put(kMsiX + 4, 4, table_offset | bir);
    Put(kMsiX + 8, 4, (table_offset + 16u * static_cast<uint32_t>(msix_vectors)) | bir);
  }

  Put(kPciExpress + 0, 1, 0x10);
  Put(kPciExpress + 1, 1, 0x00);
  Put(kPciExpress + 2, 2, 0x0002);      // version 2, endpoint
  Put(kPciExpress + 4, 4, 0x00008002);  // 512-byte payloads, role-based errors
  Put(kPciExpress + 8, 2, 0x2810);
  Writable(kPciExpress + 8, 2, 0x7FFF);   // device control
  Put(kPciExpress + 12, 4, 0x00000083);   // link: 8.0 GT/s, x8
  Writable(kPciExpress + 16, 2, 0x0FFB);  // link control
  Put(kPciExpress + 18, 2, 0x0083);       // link status: 8.0 GT/s, x8

  // Extended capabilities: AER, device serial number (from the port's MAC
  // address, as these controllers derive it), ARI.
  const uint32_t after_aer = mac.size() == 12 ? kDeviceSerialNumber : kAlternativeRoutingId;
  // An extended header packs the ID in bits 15-0, the version in 19-16 and the next offset in
  // 31-20. With a serial number to follow at 0x140 this is 0x14020001; without a MAC address the
  // chain goes on at 0x150.
  Put(kAdvancedErrorReporting, 4, 0x0001u | (2u << 16) | (after_aer << 20));
  Writable(kAdvancedErrorReporting + 0x08, 4, 0xFFFFFFFF);  // uncorrectable mask
  Writable(kAdvancedErrorReporting + 0x0C, 4, 0xFFFFFFFF);  // severity
  Writable(kAdvancedErrorReporting + 0x14, 4, 0xFFFFFFFF);  // correctable mask
  if (mac.size() == 12) {
    const uint64_t value = std::strtoull(mac.c_str(), nullptr, 16);
    // FFFE is inserted between the halves of the address: 020000000101 becomes 020000FFFE000101,
    // stored as low dword FE000101 and high dword 020000FF.
    const uint64_t serial = ((value >> 24) << 40) | (0xFFFEull << 24) | (value & 0xFFFFFF);
    Put(kDeviceSerialNumber, 4, 0x0003u | (1u << 16) | (kAlternativeRoutingId << 20));
    Put(kDeviceSerialNumber + 4, 4, static_cast<uint32_t>(serial));
    Put(kDeviceSerialNumber + 8, 4, static_cast<uint32_t>(serial >> 32));
  }
  // The link is this function's number plus one, so it relies on the functions being listed in
  // order with consecutive numbers. The last one links to 0, which ends the list.
  const uint32_t next_function = function_index + 1 < function_count ? config.function + 1 : 0;
  Put(kAlternativeRoutingId, 4, 0x000Eu | (1u << 16));
  Put(kAlternativeRoutingId + 4, 2, next_function << 8);
}

// Values are laid out little-endian, lowest byte first, as Read assembles them. Neither this nor
// Writable checks the range, so they are for fixed offsets within the 4 KiB.
void PciConfigSpace::Put(uint32_t offset, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PciConfigSpace::Writable(uint32_t offset, int width, uint32_t mask) {
  for (int i = 0; i < width; ++i) writable_[offset + i] = static_cast<uint8_t>(mask >> (8 * i));
}

// The register a BAR slot shows: address bits of its BAR (or the upper half
// of the 64-bit BAR below it) with the read-only type bits.
uint32_t PciConfigSpace::BarRegister(int slot) const {
  // Address bits below the BAR's size read as zero, which is how software finds the size: after
  // all ones are written to a 128 KiB memory BAR, it reads 0xFFFE0000 plus the type bits.
  if (bars_[slot].present) {
    const uint64_t address = bar_value_[slot] & ~(bars_[slot].size - 1);
    const uint32_t keep = bars_[slot].io ? 0xFFFFFFFCu : 0xFFFFFFF0u;
    return (static_cast<uint32_t>(address) & keep) | bar_flags_[slot];
  }
  if (slot > 0 && bars_[slot - 1].present && bars_[slot - 1].is64) {
    return static_cast<uint32_t>((bar_value_[slot - 1] & ~(bars_[slot - 1].size - 1)) >> 32);
  }
  return 0;
}

uint32_t PciConfigSpace::Read(uint32_t offset, int width) const {
  // Testing the offset alone first keeps the sum from wrapping for a huge offset. An access that
  // crosses the end fails as a whole and gives all ones.
  if (offset >= kSize || offset + width > kSize) return 0xFFFFFFFFu;
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const uint32_t at = offset + i;
    uint8_t byte = bytes_[at];
    if (at >= 0x10 && at < 0x28) byte = static_cast<uint8_t>(BarRegister((at - 0x10) / 4) >> (8 * ((at - 0x10) % 4)));
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return value;
}

void PciConfigSpace::WriteByte(uint32_t at, uint8_t value) {
  if (at >= 0x10 && at < 0x28) {
    int slot = (at - 0x10) / 4;
    int shift = 8 * ((at - 0x10) % 4);
    // The upper half of a 64-bit BAR has no entry of its own, so its bytes go to the slot below.
    // For BAR 0, a write at 0x17 moves from slot 1, shift 24, to slot 0, shift 56.
    if (!bars_[slot].present && slot > 0 && bars_[slot - 1].present && bars_[slot - 1].is64) {
      --slot;
      shift += 32;
    }
    if (!bars_[slot].present) return;
    uint64_t address = (bar_value_[slot] & ~(0xFFull << shift)) | (static_cast<uint64_t>(value) << shift);
    if (!bars_[slot].is64) address &= 0xFFFFFFFFull;
    // Masking after every byte is harmless, because the bits dropped are those that must read zero
    // anyway. No later byte depends on them.
    bar_value_[slot] = address & ~(bars_[slot].size - 1);
    return;
  }
  // Read-only bits keep their value and writable ones take the new one, so software can write a
  // whole register without disturbing its fixed fields.
  bytes_[at] = static_cast<uint8_t>((bytes_[at] & ~writable_[at]) | (value & writable_[at]));
}

void PciConfigSpace::Write(uint32_t offset, int width, uint32_t value) {
  if (offset >= kSize || offset + width > kSize) return;
  for (int i = 0; i < width; ++i) WriteByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

PciFunctionModel::PciFunctionModel(const FunctionConfig &config, const std::vector<BarRequest> &bars, int msix_vectors,
                                   size_t function_index, size_t function_count)
    : config_(config, bars, msix_vectors, function_index, function_count, AddToMac(config.mac, function_index)) {
  // The first memory BAR in list order backs the CSR window. With none in the list, the window
  // uses BAR number 0 as its key.
  for (const BarRequest &bar : bars) {
    if (bar.info.present && !bar.info.io) {
      register_bar_ = bar.index;
      break;
    }
  }
}

uint32_t PciFunctionModel::ConfigRead(uint32_t offset, int width) {
  // Byte and word accesses at the window's offsets are not claimed and reach the plain
  // configuration bytes instead.
  if (!CsrConfigWindow::Claims(offset, width)) return config_.Read(offset, width);
  return csr_.Read(offset, [this](uint32_t at) { return static_cast<uint32_t>(Load(register_bar_, at, 4)); });
}

void PciFunctionModel::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  if (!CsrConfigWindow::Claims(offset, width)) {
    config_.Write(offset, width, value);
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) { Store(register_bar_, at, 4, data); });
}

uint32_t CsrConfigWindow::Read(uint32_t offset, const RegisterRead &read) const {
  if (offset == kAddress) return address_;
  if (!(address_ & kEnable)) return 0xFFFFFFFFu;
  // The enable and the two low bits are stripped, so an address of 0x80000012 reaches the register
  // at 0x10. The address does not advance; repeated data accesses hit the same register.
  return read(address_ & ~kEnable & ~3u);
}

void CsrConfigWindow::Write(uint32_t offset, uint32_t value, const RegisterWrite &write) {
  if (offset == kAddress) {
    address_ = value;
  } else if (address_ & kEnable) {
    write(address_ & ~kEnable & ~3u, value);
  }
}

// Bytes never written count as zero. `width` must not exceed 8, or the shift would go past the
// 64-bit value.
uint64_t PciFunctionModel::Load(int bar, uint64_t offset, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    auto it = registers_.find({bar, offset + i});
    if (it != registers_.end()) value |= static_cast<uint64_t>(it->second) << (8 * i);
  }
  return value;
}

void PciFunctionModel::Store(int bar, uint64_t offset, int width, uint64_t value) {
  // Storing single bytes lets accesses of different widths overlap: after a dword 0x11223344 at
  // offset 0, a byte read at offset 1 gives 0x33. Even a huge BAR costs memory only for the bytes
  // written.
  for (int i = 0; i < width; ++i) registers_[{bar, offset + i}] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t PciFunctionModel::MemRead(int bar, uint64_t offset, int width) { return Load(bar, offset, width); }
void PciFunctionModel::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  Store(bar, offset, width, value);
}
uint32_t PciFunctionModel::IoRead(int bar, uint64_t offset, int width) {
  return static_cast<uint32_t>(Load(bar, offset, width));
}
void PciFunctionModel::IoWrite(int bar, uint64_t offset, int width, uint32_t value) {
  Store(bar, offset, width, value);
}

std::unique_ptr<ControllerModel> CreatePciController(const std::vector<FunctionConfig> &functions,
                                                     const ModelContext &context) {
  std::vector<std::unique_ptr<PciFunctionModel>> models;
  for (size_t i = 0; i < functions.size(); ++i) {
    const FunctionConfig &config = functions[i];
    std::vector<BarRequest> bars;
    // The first function refused ends the whole creation with null; models already built are freed
    // with the vector.
    if (!FunctionBars(config, {FixedBar(0, BarType::kMem32, kDefaultBarSize)}, &bars, context.error)) return nullptr;
    int vectors = kDefaultMsixVectors;
    if (config.raw.contains("msix_vectors")) {
      uint64_t number;
      if (!JsonToNumber(config.raw["msix_vectors"], &number) || number > 2048) {
        if (context.error) *context.error = "function " + config.location + ": \"msix_vectors\" must be 0-2048";
        return nullptr;
      }
      vectors = static_cast<int>(number);
    }
    // The position in the list, not the configured function number, sets the amount added to the
    // MAC address.
    models.push_back(std::make_unique<PciFunctionModel>(config, bars, vectors, i, functions.size()));
  }
  return std::make_unique<PciController>(std::move(models));
}

}  // namespace sim
