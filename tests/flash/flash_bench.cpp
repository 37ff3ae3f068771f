/*
 * Puts a simulated flash controller behind an adapter record so that the generic flash code can
 * run against a chip model. The constructor does the wiring common to all paths: register access,
 * ownership, wire hooks, pin masks and register offsets. One of the Use methods must then install
 * the read and write slots for the window, the wire or the sequencer, as the constructor installs
 * none. Hook and ownership counts are file-wide and cleared by each construction, so benches alive
 * together would mix their counts.
 */
#include "tests/flash/flash_bench.h"

#include <string>

#include "src/efi2/nalos.h"
#include "src/flash/nalflash_slots.h"
#include "sim/bench.h"

namespace flash_test {

namespace {

// The wait for the grant gives up after 100 polls of 10 microseconds, 1 millisecond in all.
constexpr uint32_t kGrantPolls = 100;
constexpr uint32_t kGrantPollUs = 10;

struct HookState {
  int hooks = 0;
  int acquires = 0;
};
HookState g_state;

uint64_t Bar(NAL_ADAPTER_HANDLE handle) { return _NalHandleToStructurePointer(handle)->RegisterSetAddress; }

NAL_STATUS ReadRegister(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t *value) {
  *value = NalReadMappedMemory32(handle, Bar(handle) + offset);
  return NAL_SUCCESS;
}
NAL_STATUS WriteRegister(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
  NalWriteMappedMemory32(handle, Bar(handle) + offset, value);
  return NAL_SUCCESS;
}

// What a family's hooks do around a wire transaction: ask for the wire and
// wait for the grant; give it back afterwards.
NAL_STATUS Before(NAL_ADAPTER_HANDLE handle) {
  // Counted on entry, so a transaction whose grant never comes counts as well; After adds nothing.
  g_state.hooks++;
  uint32_t value = 0;
  ReadRegister(handle, sim::kFlashDeviceSpiRegister, &value);
  // Chip select is set along with the request and stays set on the grant, where clock and data-out
  // are cleared, so each transaction starts from the same pin levels.
  WriteRegister(handle, sim::kFlashDeviceSpiRegister, value | kPinRequest | kPinChipSelect);
  for (uint32_t i = 0; i < kGrantPolls; i++) {
    ReadRegister(handle, sim::kFlashDeviceSpiRegister, &value);
    if (value & kPinGrant) {
      WriteRegister(handle, sim::kFlashDeviceSpiRegister, (value | kPinChipSelect) & ~(kPinClock | kPinDataOut));
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(kGrantPollUs);
  }
  // Takes the request back, which would otherwise stay pending after the caller has been told of
  // the failure.
  WriteRegister(handle, sim::kFlashDeviceSpiRegister, value & ~kPinRequest);
  return NAL_RESOURCE_UNAVAILABLE;
}
NAL_STATUS After(NAL_ADAPTER_HANDLE handle) {
  uint32_t value = 0;
  ReadRegister(handle, sim::kFlashDeviceSpiRegister, &value);
  WriteRegister(handle, sim::kFlashDeviceSpiRegister, value & ~kPinRequest);
  return NAL_SUCCESS;
}

// The mode is ignored and the call succeeds each time; the count shows how often the core reached
// the family.
NAL_STATUS Acquire(NAL_ADAPTER_HANDLE, uint8_t) {
  g_state.acquires++;
  return NAL_SUCCESS;
}
NAL_STATUS Release(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

NAL_STATUS WindowWriteEnable(NAL_ADAPTER_HANDLE handle) {
  return WriteRegister(handle, sim::kFlashDeviceWindowControl, 1);
}
NAL_STATUS WindowWriteDisable(NAL_ADAPTER_HANDLE handle) {
  return WriteRegister(handle, sim::kFlashDeviceWindowControl, 0);
}

}  // namespace

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits. The byte comes from
// bits 16 to 23 because the low bits of such a generator repeat quickly. Seed 7 first gives
// 0xCC6C5534, so image[0] is 0x6C.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> image(size);
  uint32_t x = seed;
  for (uint32_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    image[i] = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

FlashBench::FlashBench(Keys keys, const nlohmann::json &faults, uint32_t log_mask) {
  g_state = {};
  nlohmann::json function =
      sim::bench::Function("0000:01:00.0", "flash", 0x8086, 0x0DFF, 0x8086, 0x0000, 0x00, 0x058000, "flash.bin", "");
  // The test's keys replace defaults of the same name, and must be in place before Open reads the
  // function.
  for (const auto &[key, value] : keys) function[key] = value;
  if (!Open(function, faults, log_mask)) return;
  NAL_ADAPTER_STRUCTURE *record = this->record();
  NAL_ADAPTER_FUNCTIONS &f = record->Functions;
  f.NalReadMacRegister32 = ReadRegister;
  f.NalWriteMacRegister32 = WriteRegister;
  f.NalAcquireFlashOwnership = Acquire;
  f.NalReleaseFlashOwnership = Release;
  // The erase slots start out as the wire's. UseSequencer and UseParallel replace them, while
  // UseWindow and UseBitBang leave them as they find them.
  f.NalWriteFlashStatusRegister = _NalSerialFlashWriteStatusRegister;
  f.NalEraseFlashImage = _NalBitBangEraseFlashImage;
  f.NalEraseFlashRegion = _NalBitBangEraseFlashRegion;
  NAL_FLASH_INFO &info = record->FlashInfo;
  // Control and data are one register: all the pins are bits of the same word.
  info.ControlRegister = sim::kFlashDeviceSpiRegister;
  info.DataRegister = sim::kFlashDeviceSpiRegister;
  info.ClockMask = kPinClock;
  info.ChipSelectMask = kPinChipSelect;
  info.DataOutMask = kPinDataOut;
  info.DataInMask = kPinDataIn;
  // Must match the data-in mask: 0x8 >> 3 gives 1.
  info.DataInShift = 3;
  info.BeforeAccess = Before;
  info.AfterAccess = After;
  info.SwSequencingControlRegister = sim::kFlashDeviceFlswControl;
  info.SwSequencingDataRegister = sim::kFlashDeviceFlswData;
  info.SwSequencingCountRegister = sim::kFlashDeviceFlswCount;
  info.PhysicalAddress = bar() + sim::kFlashDeviceWindowOffset;
  uint64_t window = chip().config().size;
  // The key has to be a string. Base 0 lets the prefix choose the radix, so "0xF000" gives 61440.
  // Without the key the window covers the whole chip.
  if (function.contains("window_size")) {
    window = std::stoull(function["window_size"].get<std::string>(), nullptr, 0);
  }
  window_size_ = static_cast<uint32_t>(window);
  info.FlashSize = window_size_;
}

// Each way in fills the slots as a family's flash set-up does: the core's
// row of reads and writes, and the write-enable hooks only the window needs.
void FlashBench::UseWindow() {
  NAL_FLASH_INFO &info = flash();
  // A mapped address selects the window; the wire and sequencer set-ups put 0 here. FlashSize is
  // set to the window's size because the window accesses take their bound from it.
  info.MappedAddress = info.PhysicalAddress;
  info.FlashSize = window_size_;
  NAL_ADAPTER_FUNCTIONS &f = slots();
  _NalSetFlashAccess(&f, NalFlashWindowAccess);
  f.NalFlashWriteEnable = WindowWriteEnable;
  f.NalFlashWriteDisable = WindowWriteDisable;
}

void FlashBench::UseBitBang() {
  flash().MappedAddress = 0;
  NAL_ADAPTER_FUNCTIONS &f = slots();
  _NalSetFlashAccess(&f, NalFlashBitBangAccess);
  // Drops hooks left by an earlier UseWindow, which would write the window control register around
  // wire writes.
  f.NalFlashWriteEnable = nullptr;
  f.NalFlashWriteDisable = nullptr;
}

void FlashBench::UseSequencer() {
  NAL_FLASH_INFO &info = flash();
  info.MappedAddress = 0;
  // The sequencer is not limited by the window, so the bound is the full chip even when
  // window_size is smaller.
  info.FlashSize = chip().config().size;
  NAL_ADAPTER_FUNCTIONS &f = slots();
  _NalSetFlashAccess(&f, NalFlashSequencerAccess);
  f.NalEraseFlashRegion = NalFlswEraseFlashRegion;
  f.NalFlashWriteEnable = nullptr;
  f.NalFlashWriteDisable = nullptr;
}

// A window bench with two other erase slots. The region slot is filled with an error stub, not
// left null.
void FlashBench::UseParallel() {
  UseWindow();
  NAL_ADAPTER_FUNCTIONS &f = slots();
  f.NalEraseFlashImage = _NalParallelFlashEraseImage;
  f.NalEraseFlashRegion = _NalReturnTimeoutError;
}

int FlashBench::hook_calls() const { return g_state.hooks; }
int FlashBench::ownership_acquires() const { return g_state.acquires; }

}  // namespace flash_test
