/*
 * Opens a simulated adapter and fills its PHY slots with functions that drive the device through
 * mapped registers. The MDIO and I2C slots differ just in the registers and command word they
 * pick; both go through one shared cycle routine. The PHY address is no argument of the MDIO
 * slots: it comes from file-wide state, so it must be set before a read or write. The ownership
 * counters live in that same state, and constructing a bench clears it, so two benches alive
 * together would share one address and one set of counts.
 */
#include "tests/extphy/extphy_bench.h"

#include "sim/bench.h"
#include "src/efi2/nalos.h"

namespace extphy_test {

namespace {

struct GlueState {
  uint32_t phy_address = 0;
  int acquires = 0;
  int releases = 0;
};
GlueState g_state;

uint64_t Bar(NAL_ADAPTER_HANDLE handle) { return _NalHandleToStructurePointer(handle)->RegisterSetAddress; }

// One cycle of a master: the command with its start bit, then the answer
// (kNoAnswer where nothing answered).
NAL_STATUS Cycle(NAL_ADAPTER_HANDLE handle, uint32_t command_register, uint32_t data_register, uint32_t command,
                 uint16_t *data) {
  // The value to write must be in the data register before the command goes out, because the start
  // bit sets the cycle going.
  if (data != nullptr && (command & (sim::kExtPhyWrite | sim::kExtPhyI2cWrite)) != 0) {
    NalWriteMappedMemory32(handle, Bar(handle) + data_register, *data);
  }
  NalWriteMappedMemory32(handle, Bar(handle) + command_register, command | sim::kExtPhyStart);
  // The status is read once, with no polling, so the cycle has to be over when the command write
  // returns. On this path *data keeps its old value.
  if (NalReadMappedMemory32(handle, Bar(handle) + command_register) & sim::kExtPhyNoAnswer) return kNoAnswer;
  if (data != nullptr && (command & (sim::kExtPhyWrite | sim::kExtPhyI2cWrite)) == 0) {
    *data = static_cast<uint16_t>(NalReadMappedMemory32(handle, Bar(handle) + data_register));
  }
  return NAL_SUCCESS;
}

// Device 0x1E, register 0x100 and PHY address 4 give 0x100 | 0x1E0000 | 0x800000 = 0x9E0100. The
// masks keep an oversized field from spilling into its neighbour.
uint32_t MdioCommand(uint32_t device, uint32_t reg) {
  return (reg & 0xFFFF) | ((device & 0x1F) << 16) | ((g_state.phy_address & 0x1F) << 21);
}

NAL_STATUS ReadEx(NAL_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t *value) {
  return Cycle(handle, sim::kExtPhyMdioCommand, sim::kExtPhyMdioData, MdioCommand(device, reg), value);
}
NAL_STATUS WriteEx(NAL_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value) {
  return Cycle(handle, sim::kExtPhyMdioCommand, sim::kExtPhyMdioData, MdioCommand(device, reg) | sim::kExtPhyWrite,
               &value);
}
NAL_STATUS SetAddress(NAL_ADAPTER_HANDLE, uint32_t address) {
  g_state.phy_address = address;
  return NAL_SUCCESS;
}
uint32_t GetAddress(NAL_ADAPTER_HANDLE) { return g_state.phy_address; }
// *id is written just when both halves were read, so a failed read leaves the caller's value
// alone. Halves 0x1234 and 0x5678 give 0x12345678.
NAL_STATUS GetPhyId(NAL_ADAPTER_HANDLE handle, uint32_t *id) {
  uint16_t high = 0, low = 0;
  NAL_STATUS status = ReadEx(handle, 1, 2, &high);
  if (status == NAL_SUCCESS) status = ReadEx(handle, 1, 3, &low);
  if (status == NAL_SUCCESS) *id = static_cast<uint32_t>(high) << 16 | low;
  return status;
}
// The address sits above the 16-bit register number: register 0x10 at address 0xBE gives 0xBE0010.
uint32_t I2cCommand(uint16_t reg, uint8_t address) { return reg | static_cast<uint32_t>(address) << 16; }
NAL_STATUS I2cRead(NAL_ADAPTER_HANDLE handle, uint16_t reg, uint16_t *value, uint8_t address) {
  return Cycle(handle, sim::kExtPhyI2cCommand, sim::kExtPhyI2cData, I2cCommand(reg, address), value);
}
NAL_STATUS I2cWrite(NAL_ADAPTER_HANDLE handle, uint16_t reg, uint16_t value, uint8_t address) {
  return Cycle(handle, sim::kExtPhyI2cCommand, sim::kExtPhyI2cData, I2cCommand(reg, address) | sim::kExtPhyI2cWrite,
               &value);
}
NAL_STATUS CountAcquire(NAL_ADAPTER_HANDLE) {
  g_state.acquires++;
  return NAL_SUCCESS;
}
NAL_STATUS CountRelease(NAL_ADAPTER_HANDLE) {
  g_state.releases++;
  return NAL_SUCCESS;
}

}  // namespace

ExtPhyBench::ExtPhyBench(const nlohmann::json &phys, const nlohmann::json &faults, uint32_t log_mask) {
  // Cleared before anything can fail, so neither an address nor counts from an earlier bench show
  // up in this one.
  g_state = {};
  nlohmann::json function =
      sim::bench::Function("0000:01:00.0", "extphy", 0x8086, 0x0DFE, 0x8086, 0x0000, 0x00, 0x020000, "", "");
  function["phys"] = phys;
  // The slots belong to the opened record, so after a failed open none are filled; callers check
  // ok() first.
  if (!Open(function, faults, log_mask)) return;
  NAL_ADAPTER_FUNCTIONS &f = slots();
  f.NalReadPhyRegister16Ex = ReadEx;
  f.NalWritePhyRegister16Ex = WriteEx;
  f.NalSetPhyAddress = SetAddress;
  f.NalGetPhyAddress = GetAddress;
  f.NalGetPhyId = GetPhyId;
  f.NalReadI2CCombined = I2cRead;
  f.NalWriteI2CCombined = I2cWrite;
}

void ExtPhyBench::set_phy_address(uint32_t address) { g_state.phy_address = address; }

// Overwrites whatever the two ownership slots held, so a test that wants other functions there
// must install them after this call.
void ExtPhyBench::UseCountingOwnership() {
  slots().NalAcquirePhyFlashOwnership = CountAcquire;
  slots().NalReleasePhyFlashOwnership = CountRelease;
}
int ExtPhyBench::acquires() const { return g_state.acquires; }
int ExtPhyBench::releases() const { return g_state.releases; }

}  // namespace extphy_test
