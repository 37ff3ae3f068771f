// Register, sideband, interrupt, AltRAM, wake-up, port-LED and NVM
// configuration slots against the simulated E810, with the failures the
// model injects.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/models/e810/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

class FirmwareSlotsTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  // The optional registers map hex offsets to the values the model starts with, which lets a test
  // stage hardware state before the driver opens the adapter.
  NAL_ADAPTER_HANDLE BootAndOpen(json registers = json::object()) {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(GetParam());
    if (!registers.empty()) layout.extra["registers"] = registers;
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    EXPECT_NE(h, 0u);
    return h;
  }
  static NAL_ADAPTER_FUNCTIONS &Fn(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  // Reads 4 bytes of BAR 0 straight from the model, so a check does not depend on the driver's own
  // register access.
  uint32_t Register(uint32_t offset) { return static_cast<uint32_t>(Model()->Function(0)->MemRead(0, offset, 4)); }
  const sim::e810::PortLink &ModelPort() { return static_cast<sim::e810::Controller *>(Model())->link().port(0); }
};

TEST_P(FirmwareSlotsTest, AltRamWordsThroughTheFirmware) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint32_t size = 0, value = 0;
  EXPECT_EQ(Fn(h).NalGetAltRamSize(h, &size), 0u);
  EXPECT_EQ(size, 2048u);
  // The index counts 32-bit words, not bytes: with a size of 2048 the last valid index is 2047,
  // and 2048 is the first one refused below.
  EXPECT_EQ(Fn(h).NalWriteAltRam32(h, 2047, 0x33221100), 0u);
  EXPECT_EQ(Fn(h).NalReadAltRam32(h, 2047, &value), 0u);
  EXPECT_EQ(value, 0x33221100u);
  // Each fault names one opcode, 0x0902 for the read or 0x0900 for the write, so the other
  // direction must still return 0 in the same case.
  struct Case {
    const char *name;
    uint32_t index;
    const char *fault_opcode;
    NAL_STATUS read, write;
    // clang-format off
  } cases[] = {
      {"beyond the AltRAM", 2048, nullptr, NAL_ALTRAM_READ_FAILED, NAL_ALTRAM_WRITE_FAILED},
      {"firmware refuses the read", 5, "0x0902", NAL_ALTRAM_READ_FAILED, 0},
      {"firmware refuses the write", 5, "0x0900", 0, NAL_ALTRAM_WRITE_FAILED},
  };
  // clang-format on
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
  // Gives 1 on both transports, not the access failure the CSR transport gives below, so the
  // argument is checked before the queue is considered.
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x100, 16, &value), 1u);
  if (GetParam() == Transport::kCsr) {
    // The Tools queue in CSRs leaves the sideband ring to the firmware.
    EXPECT_EQ(NalWriteSbIosfRegister(h, 0x12345678, 2, 0xCAFE), NAL_IOSF_ACCESS_FAILED);
    return;
  }
  EXPECT_EQ(NalWriteSbIosfRegister(h, 0x12345678, 2, 0xCAFE), 0u);
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 2, &value), 0u);
  EXPECT_EQ(value, 0xCAFEu);
  // The same address with 3 instead of 2 reads 0, so the value written above stayed with its own
  // target.
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 3, &value), 0u);
  EXPECT_EQ(value, 0u);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0C00"}, {"retval", 23}});
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x12345678, 2, &value), NAL_IOSF_ACCESS_FAILED);
}

TEST_P(FirmwareSlotsTest, SidebandTargetsThatCannotBeEnabledAreRefused) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"0x2300F0", "0x0000000F"}});
  uint32_t value = 0;
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x100, 2, &value), NAL_IOSF_ACCESS_FAILED);
  // The refusal comes before any sideband command is sent, so the failure is not an answer from
  // the firmware.
  EXPECT_EQ(Commands("0x0C00"), 0u);
}

TEST_P(FirmwareSlotsTest, InterruptsSwitchBetweenLegacyAndMsi) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  // Reads the PCI command register at configuration offset 4 anew on each call. Its bit 0x400 is
  // Interrupt Disable, which turns legacy INTx off. The two modes must flip it against bit 2 of
  // 0x9DF00: false gives 0x400 and 0, true gives 0 and 4.
  auto command = [&] { return Model()->Function(0)->ConfigRead(4, 2); };
  EXPECT_EQ(Fn(h).NalSetInterrupts(h, false), 0u);
  EXPECT_EQ(command() & 0x400u, 0x400u);
  EXPECT_EQ(Register(0x9DF00) & 4u, 0u);
  EXPECT_EQ(Fn(h).NalSetInterrupts(h, true), 0u);
  EXPECT_EQ(command() & 0x400u, 0u);
  EXPECT_EQ(Register(0x9DF00) & 4u, 4u);
}

TEST_P(FirmwareSlotsTest, WakeUpFilterAndStatus) {
  // The filter is not a copy of the mask: 0xF00FF must give 11 and 0x80 must give 1.
  struct Case {
    uint32_t mask, filter;
  } cases[] = {{1, 1}, {2, 2}, {0xF00FF, 11}, {0x80, 1}};
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"0x9DB80", "0x00000007"}});
  for (const Case &c : cases) {
    EXPECT_EQ(Fn(h).NalSetWakeUpFilter(h, c.mask), 0u);
    EXPECT_EQ(Register(0x9DC00), c.filter) << std::hex << c.mask;
  }
  // These registers are read after the last of the four masks, so they show what the repeated
  // calls leave behind.
  EXPECT_EQ(Register(0xB8080) & 1u, 1u);
  EXPECT_EQ(Register(0x9DC80) & 0x20u, 0x20u);
  EXPECT_EQ(Register(0x9DEE4) & 0x00FF0000u, 0x00FF0000u);
  uint32_t status = 0;
  EXPECT_EQ(Fn(h).NalReadWakeUpStatus(h, &status), 0u);
  // The register starts as 7 and the status is 3. The next test starts it as 3 and gets 0, so bit
  // 2 decides whether there is anything to report and is not itself part of the result.
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(Fn(h).NalReadWakeUpStatus(h, nullptr), 1u);
  EXPECT_EQ(Fn(h).NalClearWakeUpStatus(h), 0u);
  // Exactly one write: setting filters and reading the status must leave this register alone, or a
  // wake-up cause could be lost before it is read.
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
  // The call blocks for the whole blink: 2 seconds are at least 2000000 on the microsecond clock.
  EXPECT_GE(Now() - start, 2000000u);
  EXPECT_EQ(Extra("led_blinks"), 1u);
  EXPECT_FALSE(ModelPort().led_blinking);
  // One command starts the blinking and one stops it.
  EXPECT_EQ(Commands("0x06E9"), 2u);
  // With count 1 only the start is refused; a stop sent after it would succeed and raise the total
  // to 4.
  AddFault({{"kind", "aq-error"}, {"opcode", "0x06E9"}, {"retval", 5}, {"count", 1}});
  EXPECT_EQ(Fn(h).NalBlinkLedsEx(h, 1), NAL_AQ_SEND_COMMAND_FAILED);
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
  EXPECT_EQ(Fn(h).NalReadNvmConfiguration(h, 1, buffer, sizeof buffer, &count), NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(Fn(h).NalWriteNvmConfigurationWithFlag(h, buffer, sizeof buffer, 1), NAL_AQ_COMMAND_FAILED);
  // One command each, although each direction was called twice: the calls with a null buffer were
  // turned away before reaching the firmware.
  EXPECT_EQ(Commands("0x0704"), 1u);
  EXPECT_EQ(Commands("0x0705"), 1u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareSlotsTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test

namespace e810test {
namespace {

// A package image: a foreign segment, then the ICE segment with two 4 KiB
// buffers, the metadata section in the second one.
struct Package {
  std::vector<uint8_t> bytes;
  // Offset of the ICE segment. The foreign segment fills bytes 16 to 59, so a reader has to follow
  // the segment table instead of taking the first entry.
  size_t ice = 60;
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Buffers follow the 44-byte segment header and the 4-byte buffer count: the first starts at 60
  // + 48 = 108, the second at 4204.
  size_t Buffer(int b) const { return ice + 44 + 4 + 4096 * static_cast<size_t>(b); }
  // The size spells out 60 because bytes is declared before ice and so is initialized first; using
  // ice here would read it before it has a value. Keep the two equal. The total is 8300 bytes.
  Package() : bytes(60 + 44 + 4 + 2 * 4096, 0) {
    Put32(4, 2);
    Put32(8, 16);
    Put32(12, static_cast<uint32_t>(ice));
    Put32(16, 1);
    Put32(16 + 8, 44);
    Put32(ice, 0x10);
    // The segment's 8240 bytes end exactly at the end of the image (60 + 8240 = 8300), so cutting
    // off a single byte already makes it invalid.
    Put32(ice + 8, 44 + 4 + 2 * 4096);
    Put32(ice + 44, 2);
    Put16(Buffer(0), 1);
    Put32(Buffer(0) + 4, 5);
    Put16(Buffer(0) + 8, 100);
    Put16(Buffer(0) + 10, 8);
    Put16(Buffer(1), 2);
    Put32(Buffer(1) + 4, 3);
    // The second table entry has type 1, the metadata, at offset 200 with 40 bytes: version in 4,
    // name in 32, value in 4.
    Put32(Buffer(1) + 12, 1);
    Put16(Buffer(1) + 16, 200);
    Put16(Buffer(1) + 18, 40);
    const uint8_t version[4] = {1, 3, 4, 0};
    std::memcpy(&bytes[Buffer(1) + 200], version, 4);
    // Copies the 22 characters without a terminator; the zero-filled image supplies it.
    std::memcpy(&bytes[Buffer(1) + 204], "ICE OS Default Package", 22);
    Put32(Buffer(1) + 236, 0xC0000001);
  }
};

TEST(DdpPackageTest, InformationFromAPackageImage) {
  Package good;
  NAL_ICE_DDP_PACKAGE_INFO info;
  std::memset(&info, 0x5A, sizeof info);
  // The handle is 0 because the information comes from the image alone, without a device.
  ASSERT_EQ(_NalIceGetDdpPackageInfoFromBuffer(0, good.bytes.data(), static_cast<uint32_t>(good.bytes.size()), &info),
            0u);
  EXPECT_EQ(std::vector<uint8_t>(info.Version, info.Version + 4), (std::vector<uint8_t>{1, 3, 4, 0}));
  EXPECT_STREQ(info.Name, "ICE OS Default Package");
  EXPECT_EQ(info.Value, 0xC0000001u);

  // A sound image without metadata gives NAL_DDP_PACKAGE_BAD, while sizes and offsets that do not
  // fit give 1. The offset 0xFFFFFFF0 tests for wrap-around: adding 44 header bytes in 32 bits
  // would give 28, which looks valid. Metadata at 4090 with 40 bytes runs past the 4096 of its
  // buffer.
  struct Case {
    const char *name;
    std::function<void(Package &)> change;
    int32_t cut;  // bytes taken off the end
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"no metadata section", [](Package &p) { p.Put32(p.Buffer(1) + 12, 2); }, 0, NAL_DDP_PACKAGE_BAD},
      {"image cut short", [](Package &) {}, 1, 1},
      {"segment count beyond the image", [](Package &p) { p.Put32(4, 0x40000000); }, 0, 1},
      {"segment past the image", [](Package &p) { p.Put32(12, 0xFFFFFFF0); }, 0, 1},
      {"buffer count beyond the segment", [](Package &p) { p.Put32(p.ice + 44, 3); }, 0, 1},
      {"metadata past its buffer", [](Package &p) { p.Put16(p.Buffer(1) + 16, 4090); }, 0, 1},
      {"section count beyond the buffer", [](Package &p) { p.Put16(p.Buffer(0), 0xFFFF); }, 0, 1},
      {"header only", [](Package &) {}, static_cast<int32_t>(Package().bytes.size()) - 11, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    // A new image for each case, so that one change does not carry over into the next.
    Package p;
    c.change(p);
    EXPECT_EQ(
        _NalIceGetDdpPackageInfoFromBuffer(0, p.bytes.data(), static_cast<uint32_t>(p.bytes.size() - c.cut), &info),
        c.status)
        << c.name;
  }
  EXPECT_EQ(_NalIceGetDdpPackageInfoFromBuffer(0, nullptr, 100, &info), 1u);
  EXPECT_EQ(_NalIceGetDdpPackageInfoFromBuffer(0, good.bytes.data(), 100, nullptr), 1u);
}

}  // namespace
}  // namespace e810test
