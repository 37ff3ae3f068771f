// The `pci` model: a PCI Express function with configuration space and BARs
// but no device behind them (registers read back what was written, zero
// otherwise). It stands in for controllers whose own model does not exist and
// for functions the tool must pass over.
//
// The configuration space is also the base the controller models build on:
// PciConfigSpace holds the 4 KiB with its write masks, BAR sizing and the
// capability chain that every function on the bench shows.
//
// machine.json keys besides the common ones:
//   "bars": [{"index": 0, "type": "mem32" | "mem64" | "io", "size": "0x20000",
//             "prefetchable": false, "base": "0x..." (optional, fixes the address)}]
//           default: BAR 0, 32-bit memory, 128 KiB
//   "msix_vectors": number of MSI-X table entries (default 64, 0 drops the capability)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace sim {

struct BarRequest {
  int index = 0;
  BarInfo info;
  bool prefetchable = false;  // memory BARs only
};

enum class BarType { kMem32, kMem64, kIo };
// The request for BAR `index` that a model with a fixed layout makes.
BarRequest FixedBar(int index, BarType type, uint64_t size);

// Reads the `bars` key of an entry (or the default); false with a message.
bool ParseBarRequests(const FunctionConfig &config, std::vector<BarRequest> *bars, std::string *error);
// The BARs of a controller model's function: its entry's `bars` key where it
// has one, the family's layout otherwise; false with "function LOCATION: why"
// when the key is refused.
bool FunctionBars(const FunctionConfig &config, std::vector<BarRequest> family, std::vector<BarRequest> *bars,
                  std::string *error);

class PciConfigSpace {
 public:
  static constexpr uint32_t kSize = 4096;
  // Capability offsets, fixed so tests and models can find them.
  static constexpr uint32_t kPowerManagement = 0x40;
  static constexpr uint32_t kMsi = 0x50;
  static constexpr uint32_t kMsiX = 0x70;
  static constexpr uint32_t kPciExpress = 0xA0;
  static constexpr uint32_t kAdvancedErrorReporting = 0x100;
  static constexpr uint32_t kDeviceSerialNumber = 0x140;
  static constexpr uint32_t kAlternativeRoutingId = 0x150;

  // `function_index`/`function_count`: place within the controller (for the
  // multi-function bit and the ARI next-function link); `mac`: the function's
  // own address (12 hex digits, or empty: no serial-number capability);
  // `msix_bar`: the BAR that holds the MSI-X table at its start (-1: the upper
  // half of the first memory BAR).
  PciConfigSpace(const FunctionConfig &config, const std::vector<BarRequest> &bars, int msix_vectors,
                 size_t function_index, size_t function_count, const std::string &mac, int msix_bar = -1);

  uint32_t Read(uint32_t offset, int width) const;
  void Write(uint32_t offset, int width, uint32_t value);
  BarInfo Bar(int index) const { return bars_[index]; }
  // The address software last wrote into BAR `index` (0: none yet).
  uint64_t BarAddress(int index) const { return bar_value_[index] & ~(bars_[index].size - 1); }

 private:
  void Put(uint32_t offset, int width, uint32_t value);
  void Writable(uint32_t offset, int width, uint32_t mask);
  void WriteByte(uint32_t offset, uint8_t value);
  uint32_t BarRegister(int slot) const;

  std::array<uint8_t, kSize> bytes_{};
  std::array<uint8_t, kSize> writable_{};  // bit set: software may change it
  std::array<BarInfo, 6> bars_{};
  std::array<uint64_t, 6> bar_value_{};  // address bits as written (sizing reads back the mask)
  std::array<uint8_t, 6> bar_flags_{};   // read-only low bits: I/O, 64-bit, prefetchable
};

// The register window the NICs open in configuration space: dword 38 takes a
// register offset with bit 31 as the enable, and dword 39 then reads or
// writes that register. While the enable is clear, dword 39 reads all ones
// and a write to it is dropped; the window works whether or not the register
// BAR is assigned (it exists for functions whose BAR cannot be mapped).
class CsrConfigWindow {
 public:
  static constexpr uint32_t kAddress = 38 * 4;
  static constexpr uint32_t kData = 39 * 4;
  static constexpr uint32_t kEnable = 0x80000000u;
  using RegisterRead = std::function<uint32_t(uint32_t offset)>;
  using RegisterWrite = std::function<void(uint32_t offset, uint32_t value)>;

  // Whether a configuration access lands on the window (dword-wide only).
  static bool Claims(uint32_t offset, int width) { return width == 4 && (offset == kAddress || offset == kData); }
  uint32_t Read(uint32_t offset, const RegisterRead &read) const;
  void Write(uint32_t offset, uint32_t value, const RegisterWrite &write);
  uint32_t address() const { return address_; }

 private:
  uint32_t address_ = 0;
};

class PciFunctionModel : public FunctionModel {
 public:
  PciFunctionModel(const FunctionConfig &config, const std::vector<BarRequest> &bars, int msix_vectors,
                   size_t function_index, size_t function_count);
  // The window reaches the first BAR's registers.
  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override { return config_.Bar(index); }
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;
  uint32_t IoRead(int bar, uint64_t offset, int width) override;
  void IoWrite(int bar, uint64_t offset, int width, uint32_t value) override;

 private:
  uint64_t Load(int bar, uint64_t offset, int width);
  void Store(int bar, uint64_t offset, int width, uint64_t value);
  PciConfigSpace config_;
  CsrConfigWindow csr_;
  int register_bar_ = 0;
  std::map<std::pair<int, uint64_t>, uint8_t> registers_;  // bytes written, by (BAR, offset)
};

class PciController : public FunctionOwner<PciFunctionModel> {
 public:
  explicit PciController(std::vector<std::unique_ptr<PciFunctionModel>> functions)
      : FunctionOwner(std::move(functions)) {}
};

// "020000000100" + n as 12 hex digits (port n of a controller); empty stays empty.
std::string AddToMac(const std::string &mac, uint64_t n);
// 12 hex digits into six bytes; false when the text is not that.
bool ParseMacAddress(const std::string &text, uint8_t out[6]);
// A model-specific key from the first function entry of a controller that
// has it, or null.
const nlohmann::json *ModelKey(const std::vector<FunctionConfig> &functions, const char *key);

std::unique_ptr<ControllerModel> CreatePciController(const std::vector<FunctionConfig> &functions,
                                                     const ModelContext &context);

}  // namespace sim
