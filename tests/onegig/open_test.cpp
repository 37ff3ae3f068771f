// Opening and releasing 1-gigabit adapters against the simulated controllers:
// the NAL MAC type, the MAC address (reloaded when the receive-address
// registers come up blank), a register window that reads all ones, and
// several controllers of several families open at once.
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

class OneGigOpen : public OneGigTest {};

std::vector<uint8_t> Mac(uint64_t base, uint32_t port) {
  const uint64_t value = base + port;
  std::vector<uint8_t> out(6);
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (5 - i)));
  return out;
}

TEST_F(OneGigOpen, EachPortReadsItsOwnMacAddress) {
  Boot();
  for (uint32_t port = 0; port < 4; ++port) {
    NAL_ADAPTER_HANDLE h = Open(port);
    ASSERT_NE(h, 0u);
    std::vector<uint8_t> mac(6);
    ASSERT_EQ(NalReadAdapterMacAddress(h, mac.data()), 0u);
    EXPECT_EQ(mac, Mac(0xA0369F100200ull, port));
  }
}

TEST_F(OneGigOpen, BlankReceiveAddressRegistersAreReloadedFromTheNvm) {
  Controller c;
  c.faults = json::array({{{"kind", "blank-mac"}}});
  Boot(c);
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  const uint64_t start = Now();
  std::vector<uint8_t> mac(6);
  ASSERT_EQ(NalReadAdapterMacAddress(h, mac.data()), 0u);
  EXPECT_EQ(mac, Mac(0xA0369F100200ull, 1));
  EXPECT_GE(Now() - start, 100000u);
}

TEST_F(OneGigOpen, ARegisterWindowReadingAllOnesIsNotOpened) {
  Controller c;
  c.faults = json::array({{{"kind", "registers-all-ones"}}});
  Boot(c);
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, 1, kNvmFlags, &status), 0u);
  EXPECT_EQ(status, 0xC86A2002u);
}

TEST_F(OneGigOpen, TheOpenNeitherStartsNorWritesAndLeavesTheBufferWriteEmpty) {
  Boot();
  const std::vector<uint16_t> before = Words(0, 0x200, true);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Words(0, 0x200, true), before);
  EXPECT_EQ(NalGetModuleNumber(h), 0u);
  const uint16_t word = 0;
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x1700, 1, &word), 0xC86A0003u);
}

TEST_F(OneGigOpen, AnI350AnI210AndTheirNeighboursOpenTogetherAndGiveEverythingBack) {
  Controller i210;
  i210.model = "i210";
  i210.device = kI210;
  i210.ports = 1;
  i210.bus = 2;
  i210.mac = "A0369F100300";
  Boot({Controller(), i210});
  std::vector<NAL_ADAPTER_HANDLE> handles;
  for (uint32_t port = 0; port < 4; ++port) handles.push_back(Open(port, 1));
  handles.push_back(Open(0, 2));
  for (NAL_ADAPTER_HANDLE h : handles) {
    ASSERT_NE(h, 0u);
    uint16_t value = 0;
    EXPECT_EQ(NalReadEeprom16(h, 0x05, &value), 0u);
  }
  EXPECT_EQ(NalGetMacType(handles[4]), 68u);
  // The functions of one controller share its semaphores: a write through
  // one port leaves none of them held for the next.
  EXPECT_EQ(NalWriteEeprom16(handles[0], 0x1700, 0x1111), 0u);
  EXPECT_EQ(NalWriteEeprom16(handles[3], 0x1701, 0x2222), 0u);
  EXPECT_EQ(CommittedWord(0x1700), 0x1111);
  EXPECT_EQ(CommittedWord(0x1701), 0x2222);
}

}  // namespace
}  // namespace onegigtest
