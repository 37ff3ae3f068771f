// Register, sideband, interrupt, AltRAM, wake-up, port-LED and NVM
// configuration slots against the simulated E810, with the failures the
// model injects.
#include <cstring>
#include <string>

#include "sim/models/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

class FirmwareSlotsTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(json registers = json::object()) {
    BenchSpec spec;
    spec.revision = RevisionOf(GetParam());
    if (!registers.empty()) spec.extra["registers"] = registers;
    Boot(spec);
    NAL_ADAPTER_HANDLE h = Open();
    EXPECT_NE(h, 0u);
    return h;
  }
  static NAL_ADAPTER_FUNCTIONS &Fn(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  uint32_t Register(uint32_t offset) { return static_cast<uint32_t>(Model()->Function(0)->MemRead(0, offset, 4)); }
  const sim::e810::PortLink &ModelPort() { return static_cast<sim::e810::Controller *>(Model())->link().port(0); }
};

TEST_P(FirmwareSlotsTest, AltRamWordsThroughTheFirmware) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint32_t size = 0, value = 0;
  EXPECT_EQ(Fn(h).NalGetAltRamSize(h, &size), 0u);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(Fn(h).NalWriteAltRam32(h, 2047, 0x33221100), 0u);
  EXPECT_EQ(Fn(h).NalReadAltRam32(h, 2047, &value), 0u);
  EXPECT_EQ(value, 0x33221100u);
  struct Case {
    const char *name;
    uint32_t index;
    const char *fault_opcode;
    NAL_STATUS read, write;
  } cases[] = {
      {"beyond the AltRAM", 2048, nullptr, 0xC86A2040, 0xC86A2041},
      {"firmware refuses the read", 5, "0x0902", 0xC86A2040, 0},
      {"firmware refuses the write", 5, "0x0900", 0, 0xC86A2041},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault_opcode) AddFault({{"kind", "aq-error"}, {"opcode", c.fault_opcode}, {"retval", 14}});
    EXPECT_EQ(Fn(h).NalReadAltRam32(h, c.index, &value), c.read);
    EXPECT_EQ(Fn(h).NalWriteAltRam32(h, c.index, 1), c.write);
    Model()->ClearFaults();
  }
}

TEST_P(FirmwareSlotsTest, SidebandRegistersNeedTheSidebandQueue) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint32_t value = 0;
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x100, 16, &value), 1u);
  if (GetParam() == Transport::kCsr) {
    // The Tools queue in CSRs leaves the sideband ring to the firmware.
    EXPECT_EQ(NalWriteSbIosfRegister(h, 0x12345678, 2, 0xCAFE), 0xC86A4012u);
    return;
  }
  EXPECT_EQ(NalWriteSbIosfRegister(h, 0x12345678, 2, 0xCAFE), 0u);
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 2, &value), 0u);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 3, &value), 0u);
  EXPECT_EQ(value, 0u);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0C00"}, {"retval", 23}});
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 2, &value), 0xC86A4012u);
}

TEST_P(FirmwareSlotsTest, SidebandTargetsThatCannotBeEnabledAreRefused) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"0x2300F0", "0x0000000F"}});
  uint32_t value = 0;
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x100, 2, &value), 0xC86A4012u);
  EXPECT_EQ(Commands("0x0C00"), 0u);
}

TEST_P(FirmwareSlotsTest, InterruptsSwitchBetweenLegacyAndMsi) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  auto command = [&] { return Model()->Function(0)->ConfigRead(4, 2); };
  EXPECT_EQ(Fn(h).NalSetInterrupts(h, false), 0u);
  EXPECT_EQ(command() & 0x400u, 0x400u);
  EXPECT_EQ(Register(0x9DF00) & 4u, 0u);
  EXPECT_EQ(Fn(h).NalSetInterrupts(h, true), 0u);
  EXPECT_EQ(command() & 0x400u, 0u);
  EXPECT_EQ(Register(0x9DF00) & 4u, 4u);
}

TEST_P(FirmwareSlotsTest, WakeUpFilterAndStatus) {
  struct Case {
    uint32_t mask, filter;
  } cases[] = {{1, 1}, {2, 2}, {0xF00FF, 11}, {0x80, 1}};
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"0x9DB80", "0x00000007"}});
  for (const Case &c : cases) {
    EXPECT_EQ(Fn(h).NalSetWakeUpFilter(h, c.mask), 0u);
    EXPECT_EQ(Register(0x9DC00), c.filter) << std::hex << c.mask;
  }
  EXPECT_EQ(Register(0xB8080) & 1u, 1u);
  EXPECT_EQ(Register(0x9DC80) & 0x20u, 0x20u);
  EXPECT_EQ(Register(0x9DEE4) & 0x00FF0000u, 0x00FF0000u);
  uint32_t status = 0;
  EXPECT_EQ(Fn(h).NalReadWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(Fn(h).NalReadWakeUpStatus(h, nullptr), 1u);
  EXPECT_EQ(Fn(h).NalClearWakeUpStatus(h), 0u);
  EXPECT_EQ(static_cast<sim::e810::Function *>(Model()->Function(0))->WriteCount(0x9DB80), 1u);
}

TEST_P(FirmwareSlotsTest, WakeUpStatusWithoutTheValidBitReportsNothing) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"0x9DB80", "0x00000003"}});
  uint32_t status = 0;
  EXPECT_EQ(Fn(h).NalReadWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, 0u);
}

TEST_P(FirmwareSlotsTest, PortLedsBlinkForTheAskedTimeAndComeBack) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint64_t start = Now();
  EXPECT_EQ(Fn(h).NalBlinkLeds(h, 2), 0u);
  EXPECT_GE(Now() - start, 2000000u);
  EXPECT_EQ(Extra("led_blinks"), 1u);
  EXPECT_FALSE(ModelPort().led_blinking);
  EXPECT_EQ(Commands("0x06E9"), 2u);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x06E9"}, {"retval", 5}, {"count", 1}});
  EXPECT_EQ(Fn(h).NalBlinkLedsEx(h, 1), 0xC86A0A03u);
  EXPECT_EQ(Commands("0x06E9"), 3u);  // a refused start is not followed by the stop
}

TEST_P(FirmwareSlotsTest, NvmConfigurationRecords) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint8_t buffer[16] = {};
  uint32_t count = 1;
  EXPECT_EQ(Fn(h).NalReadNvmConfiguration(h, 1, nullptr, sizeof buffer, &count), 1u);
  EXPECT_EQ(Fn(h).NalWriteNvmConfiguration(h, nullptr, sizeof buffer, 1), 1u);
  // This firmware keeps no configuration records: the refusal comes back,
  // and the NVM resource is given back either way.
  EXPECT_EQ(Fn(h).NalReadNvmConfiguration(h, 1, buffer, sizeof buffer, &count), 0xC86A0A02u);
  EXPECT_EQ(Fn(h).NalWriteNvmConfigurationWithFlag(h, buffer, sizeof buffer, 1), 0xC86A0A02u);
  EXPECT_EQ(Commands("0x0704"), 1u);
  EXPECT_EQ(Commands("0x0705"), 1u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareSlotsTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
