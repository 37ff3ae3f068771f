// Faults mended in the X710 module, each on the model: a command sent with a
// cookie really reaches the firmware, a receive ring that cannot be
// programmed gives its buffers back, a buffer write across a sector boundary
// stays one command per sector, and a smaller shadow RAM is served as such.
#include "sim/models/x710/x710_controller.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

ice_aq_desc ResourceRequest(uint16_t opcode, uint16_t access) {
  ice_aq_desc d = {};
  d.opcode = opcode;
  d.flags = 0x2000;
  d.params[0] = 0x01;             // resource 1: the NVM
  d.params[2] = (uint8_t)access;  // bytes 18-19
  return d;
}

TEST_F(X710Test, ALockRequestSentWithACookieTakesTheLock) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  auto *model = static_cast<sim::x710::Controller *>(Model());
  ASSERT_EQ(model->firmware().nvm_holder(), -1);
  ice_aq_desc request = ResourceRequest(0x0008, 2);
  ASSERT_EQ(NalSendAdminQCmd(h, &request, sizeof(request), nullptr, 0, 1), 0u);
  EXPECT_EQ(model->firmware().nvm_holder(), 1);
  ice_aq_desc release = ResourceRequest(0x0009, 0);
  ASSERT_EQ(NalSendAdminQCmd(h, &release, sizeof(release), nullptr, 0, 0), 0u);
  EXPECT_EQ(model->firmware().nvm_holder(), -1);
}

TEST_F(X710Test, AReceiveRingThatCannotBeProgrammedGivesItsBuffersBack) {
  // The platform's check at the end of the test finds every DMA block freed.
  Boot(X710Layout().WithFaults(json::array({{{"kind", "receive-base-stuck"}}})));
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, kNvmFlags, &status), 0u);
  EXPECT_NE(status, 0u);
}

TEST_F(X710Test, ABufferWriteAcrossASectorBoundaryIsOneCommandPerSector) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> words(100);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x7000 + i);
  const uint64_t updates = Commands("0x0703");
  ASSERT_EQ(NalWriteEepromBuffer16(h, 2048 - 40, static_cast<uint32_t>(words.size()), words.data()), 0u);
  EXPECT_EQ(Commands("0x0703"), updates + 2);
  EXPECT_EQ(Words(2048 - 40, 100, false), words);
}

TEST_F(X710Test, ASmallerShadowRamIsTheSizeTheAdapterSees) {
  Boot(X710Layout().WithFaults(json::array({{{"kind", "sr-size"}, {"code", 5}}})));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 16384u);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 16383, &word), 0u);
  EXPECT_EQ(word, LiveWord(16383));
  EXPECT_NE(NalReadEeprom16(h, 16384, &word), 0u);
}

}  // namespace
}  // namespace x710test
