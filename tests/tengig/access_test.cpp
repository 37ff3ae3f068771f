// The module's thin access slots against the simulated controllers: the
// register window and its limits in memory and port-I/O mode, the PHY
// address, the banked analog registers under their SW/FW semaphore, the
// interrupt mask set-up, the combined I2C transfers to a board device, and
// the PHY reset and firmware-version answers of PHYs that cannot serve them.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

// The open merges this bit into its flags, and the window test masks InitFlags with it, so the
// memory-mode cases expect 0 there and the port-I/O case expects the bit itself.
constexpr NAL_INIT_FLAGS kPortIoFlag = 0x4;
constexpr Kind kRetimerBoard = {"X552Sfp", "x550", 0x15AC, 0x30005, 0x60000000u, 0x55B};
constexpr uint32_t kSwFwSync = 0x10160;
// A mask within the register at kSwFwSync. Tests look for it in traced writes to see the semaphore
// taken, and in the model's own state to see it given back.
constexpr uint32_t kAnalogSyncBit = 0x8;

// Fixture for tests that watch what a call does to the simulated hardware. A test boots a
// controller, opens it, turns tracing on and calls a slot, then compares the recorded accesses and
// the model's state with what the slot should have done.
class Access : public TengigTest {
 protected:
  // Hides the base class's Boot, which is why that one is called by its qualified name. The size
  // code is written after `extra` is moved in, so a test that passes its own nvm_size_code has it
  // overwritten.
  void Boot(const Kind &kind, json extra = json::object(), json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kind);
    layout.extra = std::move(extra);
    layout.extra["nvm_size_code"] = 6;
    layout.faults = std::move(faults);
    TengigTest::Boot(layout);
  }
  // The cast is unchecked: call this only after a boot, when Model() is one of this family's
  // controllers.
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  // Returns a copy, so a later ClearTrace does not change entries a test already holds.
  std::vector<sim::tengig::TraceEntry> Trace() { return Ctl().trace(); }
  // Counts reads and writes of exactly this offset and skips other kinds of trace entry. The trace
  // is held in a local because begin and end must come from the same vector, and each Trace() call
  // makes a new one.
  size_t Accesses(uint32_t offset) {
    auto trace = Trace();
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const auto &e) {
      return (e.kind == 'r' || e.kind == 'w') && e.offset == offset;
    }));
  }
};

// ---- register window ----------------------------------------------------------------------

struct WindowCase {
  const char *name;
  Kind kind;
  NAL_INIT_FLAGS flags;
  uint32_t last;  // the last dword inside the window
};

// Lets GoogleTest print a failing case by its name instead of as raw bytes.
void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

// Access is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class RegisterLimit : public Access, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RegisterLimit, TheLastDwordAnswersAndTheNextIsRefusedUntouched) {
  const WindowCase &c = GetParam();
  Boot(c.kind);
  NAL_ADAPTER_HANDLE h = Open(0, kNvmFlags | c.flags);
  ASSERT_NE(h, 0u);
  // Proves the adapter kept the access mode asked for; otherwise the port-I/O case could pass by
  // way of memory accesses.
  ASSERT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->InitFlags & kPortIoFlag, c.flags);
  Ctl().set_tracing(true);
  uint32_t value = 0;
  ASSERT_EQ(NalWriteMacRegister32(h, c.last, 0x5AA5C33C), 0u);
  ASSERT_EQ(NalReadMacRegister32(h, c.last, &value), 0u);
  EXPECT_EQ(value, 0x5AA5C33Cu);
  // One write and one read, so both calls reached the register and the value was not served from a
  // copy.
  EXPECT_EQ(Accesses(c.last), 2u);
  Ctl().ClearTrace();
  // With a last dword of 0x1FFFC these are 0x20000, the first dword outside; 0x1FFFD, whose four
  // bytes run over the end; and 0xFFFFFFFC, where offset + 4 wraps to 0 and would slip past a
  // limit check done on the 32-bit sum.
  for (uint32_t offset : {c.last + 4, c.last + 1, 0xFFFFFFFCu}) {
    value = 0xDEAD;
    EXPECT_EQ(NalReadMacRegister32(h, offset, &value), NAL_INVALID_MAC_REGISTER) << std::hex << offset;
    EXPECT_EQ(NalWriteMacRegister32(h, offset, 1), NAL_INVALID_MAC_REGISTER) << std::hex << offset;
    EXPECT_EQ(value, 0xDEADu);
  }
  EXPECT_TRUE(Trace().empty()) << "a refused offset reaches no register";
}

// The 82599 appears twice because its limit must be the same in both access modes. The X550's
// window ends at 0x40000, twice the 0x20000 of the others.
INSTANTIATE_TEST_SUITE_P(Kinds, RegisterLimit,
                         ::testing::Values(WindowCase{"K82599", k82599, 0, 0x1FFFC},
                                           WindowCase{"K82599PortIo", k82599, kPortIoFlag, 0x1FFFC},
                                           WindowCase{"X540", kX540, 0, 0x1FFFC},
                                           WindowCase{"X550", kX550, 0, 0x3FFFC}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Access, PortIoWithoutAnIoBarIsRefused) {
  Boot(k82599, {{"io_bar", false}});
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t value = 0;
  // The port-I/O functions are called directly, so the result does not depend on the access mode
  // the open chose.
  EXPECT_EQ(_NalIxgbeReadMacRegister32PortIo(h, 0x8, &value), NAL_IO_FAILURE);
  EXPECT_EQ(_NalIxgbeWriteMacRegister32PortIo(h, 0x8, 0), NAL_IO_FAILURE);
  EXPECT_EQ(_NalIxgbeGetPortIoBase(h), 0u);
}

// ---- PHY address and identity -------------------------------------------------------------

TEST_F(Access, PhyAddressAboveThirtyOneKeepsTheOldOne) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(kX540);
  ASSERT_NE(h, 0u);
  // A PHY address on the MDIO bus has five bits, so 31 is the highest that fits.
  ASSERT_EQ(NalSetPhyAddress(h, 31), 0u);
  EXPECT_EQ(NalGetPhyAddress(h), 31u);
  EXPECT_EQ(NalSetPhyAddress(h, 32), 1u);
  EXPECT_EQ(NalGetPhyAddress(h), 31u);
}

// ---- analog registers ---------------------------------------------------------------------

TEST_F(Access, AnalogBankFifteenIsRefusedWithoutTheSemaphore) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(k82599);
  ASSERT_NE(h, 0u);
  Ctl().set_tracing(true);
  uint8_t value = 0x77;
  EXPECT_EQ(NalReadAnalogRegister8(h, 15, 0x24, &value), 1u);
  // The read tries bank 15 and the write bank 16, so both directions are shown to check the bank.
  EXPECT_EQ(NalWriteAnalogRegister8(h, 16, 0x24, 0x11), 1u);
  EXPECT_EQ(value, 0x77);
  // Not even a read of the semaphore register is allowed: the bank is checked before the semaphore
  // is sought.
  EXPECT_EQ(Accesses(kSwFwSync), 0u);
}

TEST_F(Access, AnalogAccessHoldsTheAnalogSemaphoreOnlyForItsDuration) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(k82599);
  ASSERT_NE(h, 0u);
  Ctl().set_tracing(true);
  uint8_t value = 0;
  NAL_STATUS status = NalReadAnalogRegister8(h, 2, 0x24, &value);
  // Either answer will do, since this test is about the semaphore, which must be taken and
  // released in both cases.
  EXPECT_TRUE(status == 0u || status == NAL_NOT_IMPLEMENTED) << std::hex << status;
  bool taken = false;
  // Giving the semaphore back also writes this register, but with the bit clear, so only a write
  // with the bit set counts as taking it.
  for (const auto &e : Trace())
    if (e.kind == 'w' && e.offset == kSwFwSync && (e.value & kAnalogSyncBit)) taken = true;
  EXPECT_TRUE(taken);
  EXPECT_EQ(Ctl().semaphores().sync() & kAnalogSyncBit, 0u) << "given back";
}

TEST_F(Access, AnalogAccessWithTheSemaphoreHeldForEverFailsAsTheSharedCodeSays) {
  // 0x100 is kAnalogSyncBit shifted left by five, the place where the ixgbe semaphore keeps the
  // firmware's bit for the same resource.
  Boot(k82599, json::object(), json::array({{{"kind", "busy"}, {"resource", "0x100"}}}));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint8_t value = 0x5A;
  // The shared code's errors are negative, and the slot passes this one on unchanged, so it is
  // cast to the unsigned status type for the comparison.
  EXPECT_EQ(NalReadAnalogRegister8(h, 2, 0x24, &value), static_cast<NAL_STATUS>(IXGBE_ERR_SWFW_SYNC));
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(Ctl().semaphores().sync() & kAnalogSyncBit, 0u);
}

// ---- interrupts ----------------------------------------------------------------------------

TEST_F(Access, InterruptsAreMaskedAndClearedOrAllEnabled) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(kX540);
  ASSERT_NE(h, 0u);
  Ctl().set_tracing(true);
  ASSERT_EQ(NalSetInterrupts(h, false), 0u);
  struct Step {
    char kind;
    uint32_t offset, value;
  };
  std::vector<Step> seen;
  // A read's value is recorded as 0, because only its place in the sequence matters and not what
  // the model returned.
  for (const auto &e : Trace())
    if (e.kind == 'r' || e.kind == 'w') seen.push_back({e.kind, e.offset, e.kind == 'w' ? e.value : 0});
  // The order is part of the check: the write to 0x888 must come before the read of 0x800, so that
  // causes are masked before pending ones are cleared.
  const std::vector<Step> expected = {
      {'w', 0x810, 0}, {'w', 0x888, 0xFFFFFFFF}, {'r', 0x800, 0}, {'w', 0x11068, 0xFFFFF}};
  // Must stop the test on a mismatch, since the loop indexes both lists by the same position.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
    EXPECT_EQ(seen[i].offset, expected[i].offset) << i;
    EXPECT_EQ(seen[i].value, expected[i].value) << i;
  }
  Ctl().ClearTrace();
  ASSERT_EQ(NalSetInterrupts(h, true), 0u);
  std::vector<sim::tengig::TraceEntry> writes;
  // Reads are collected as well, so a stray read during the enable also fails the count of one.
  for (const auto &e : Trace())
    if (e.kind == 'r' || e.kind == 'w') writes.push_back(e);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].kind, 'w');
  EXPECT_EQ(writes[0].offset, 0x880u);
  EXPECT_EQ(writes[0].value, 0xFFFFFFFFu);
}

// ---- combined I2C ---------------------------------------------------------------------------

TEST_F(Access, CombinedI2cReachesTheBoardsRetimer) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(kRetimerBoard);
  ASSERT_NE(h, 0u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadI2CCombined(h, 0x0181, &value, 0xBE), 0u);
  EXPECT_EQ(value, 1u) << "the retimer finished its reset";
  ASSERT_EQ(NalWriteI2CCombined(h, 0x12B0, 0x0009, 0xBE), 0u);
  // Looks into the retimer model itself, so a write that went astray cannot be hidden by a read
  // taking the same wrong path.
  EXPECT_EQ(Ctl().retimer()->Register(0x12B0), 0x0009u);
  EXPECT_EQ(NalReadI2CCombined(h, 0x0181, &value, 0xB0), NAL_HARDWARE_FAILURE) << "nothing answers at 0xB0";
  // 0x1800 covers two semaphore bits, 0x0800 and 0x1000. The check follows the failed transfer, so
  // it also covers the release on the error path.
  EXPECT_EQ(Ctl().semaphores().sync() & 0x1800u, 0u) << "the I2C bits are given back";
}

// ---- PHY reset and firmware version ----------------------------------------------------------

TEST_F(Access, PhyFirmwareVersionOnlyFromPhysWithFirmware) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(k82599);
  ASSERT_NE(h, 0u);
  uint16_t version = 0x1234;
  EXPECT_EQ(_NalIxgbeGetPhyFirmwareVersion(h, &version), NAL_FEATURE_NOT_ENABLED_IN_HW)
      << "an SFP port has no PHY firmware";
  // The starting value survives, so a refused call leaves the caller's output alone.
  EXPECT_EQ(version, 0x1234);
}

// The X540's copper PHY resets through its operation; without a reset
// operation the slot answers Not Implemented. Either way the over-temperature
// flag raised for the call is down again.
TEST_F(Access, PhyResetThroughTheOperationOrNotImplemented) {
  NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(kX540);
  ASSERT_NE(h, 0u);
  ixgbe_hw *hw = _NalIxgbeGetHw(h);
  // Ties the function called directly below to the slot that the adapter's function table holds.
  ASSERT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalResetPhy, &_NalIxgbeResetPhy);
  ASSERT_NE(hw->phy.ops.reset, nullptr);
  EXPECT_EQ(_NalIxgbeResetPhy(h), 0u);
  EXPECT_FALSE(hw->phy.reset_if_overtemp);
  // `hw` points at the adapter's live state, so emptying the slot here sends the next call down
  // the other branch. This must come after the successful reset, which needs the operation.
  hw->phy.ops.reset = nullptr;
  EXPECT_EQ(_NalIxgbeResetPhy(h), NAL_NOT_IMPLEMENTED);
  EXPECT_FALSE(hw->phy.reset_if_overtemp);
}

}  // namespace
}  // namespace tengigtest
