// The simulated E810's DDP package commands driven by hand on the Tools ring:
// the global configuration lock with its status word, download in buffers,
// upload of the running sections, the package list, and the package's loss
// with the power.
#include "tests/support/ddp_package.h"
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

// Builds lock, download and upload descriptors and sends them over the Tools rings of two
// functions of one controller, to check who may load a package and what runs afterwards. A load
// requests the global configuration lock, reads the grant from the status word at byte 28, sends
// the buffers in order with the last one marked, and releases the lock. Once a package runs, the
// lock answers that there is no work, until a power cycle drops the package.
AqDesc Lock(uint16_t opcode = kOpRequestResource) {
  return Resource(opcode, kResourceGlobalConfig, kAccessWrite, 3000);
}

AqDesc Download(bool last) {
  AqDesc d = Direct(kOpDownloadPackage);
  d.set_flags(static_cast<uint16_t>(d.flags() | kFlagReadBuffer));
  d.SetU8(16, last ? 1 : 0);
  return d;
}

// The buffer travels both ways: the section table goes in, and the sections it names come back in
// the same buffer.
AqDesc Upload() {
  AqDesc d = Direct(kOpUploadSection);
  d.set_flags(static_cast<uint16_t>(d.flags() | kFlagReadBuffer));
  return d;
}

std::vector<uint8_t> BufferOf(const std::vector<uint8_t> &pkg, size_t i) {
  const auto at = pkg.begin() + static_cast<long>(testsupport::BufferOffset(i));
  return std::vector<uint8_t>(at, at + testsupport::kBufferBytes);
}

class DdpModelTest : public ::testing::Test {
 protected:
  DdpModelTest() : b_(Functions(2)), r0_(&b_, 0), r1_(&b_, 1) {
    r0_.BringUp();
    r1_.BringUp();
  }
  // A non-fatal check is used because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  Reply Send(Ring &ring, const AqDesc &d, const std::vector<uint8_t> &data = {}, uint16_t size = 0) {
    Reply r = ring.Send(d, data, size);
    EXPECT_TRUE(r.done);
    return r;
  }
  // Lock, both table buffers, release: the sample package runs.
  void Load(Ring &ring) {
    // A failed ASSERT in here ends Load only; the calling test goes on.
    ASSERT_EQ(Send(ring, Lock()).desc.U16(28), kGlobalConfigGranted);
    ASSERT_EQ(Send(ring, Download(false), BufferOf(pkg_, 0), 4096).desc.retval(), 0);
    ASSERT_EQ(Send(ring, Download(true), BufferOf(pkg_, 1), 4096).desc.retval(), 0);
    Send(ring, Lock(kOpReleaseResource));
  }
  // Declared before the rings, which keep a pointer to it and are brought up in the constructor.
  Bench b_;
  Ring r0_, r1_;
  std::vector<uint8_t> pkg_ = testsupport::SamplePackage();
};

TEST_F(DdpModelTest, GlobalConfigLockAnswersInItsStatusWord) {
  Reply first = Send(r0_, Lock());
  EXPECT_EQ(first.desc.retval(), 0);
  EXPECT_EQ(first.desc.U16(28), kGlobalConfigGranted);
  EXPECT_EQ(first.desc.U32(20), 3000u);
  Reply other = Send(r1_, Lock());
  EXPECT_EQ(other.desc.U16(28), kGlobalConfigBusy);
  // The second function is told a time no longer than the 3000 the holder asked for.
  EXPECT_GT(other.desc.U32(20), 0u);
  EXPECT_LE(other.desc.U32(20), 3000u);
  Send(r0_, Lock(kOpReleaseResource));
  EXPECT_EQ(Send(r1_, Lock()).desc.U16(28), kGlobalConfigGranted);
  // Releasing without a download loads nothing, so Load below is still granted the lock.
  Send(r1_, Lock(kOpReleaseResource));
  Load(r0_);
  Reply done = Send(r1_, Lock());
  EXPECT_EQ(done.desc.U16(28), kGlobalConfigNoWork);
}

TEST_F(DdpModelTest, DownloadNeedsTheLockAndParsesEveryBuffer) {
  EXPECT_EQ(Send(r0_, Download(true), BufferOf(pkg_, 0), 4096).desc.retval(), kRcEperm);
  ASSERT_EQ(Send(r0_, Lock()).desc.U16(28), kGlobalConfigGranted);
  // Each case overwrites one 16-bit field of a good buffer. The section count is at 0 and the
  // 8-byte entries start at 4, so 600 sections need 4 + 8 * 600 = 4804 bytes, more than 4096. The
  // first section's offset is at 8: 10 lies inside even a one-entry table, which ends at 12, and
  // 4090 leaves only 6 bytes. A bad entry is reported by its own offset, 4.
  struct Case {
    const char *name;
    size_t at;
    uint16_t value;
    uint32_t fault;  // the offset the answer names
    // clang-format off
  } cases[] = {
      {"no sections", 0, 0, 0},
      {"section table beyond the buffer", 0, 600, 0},
      {"section before the table's end", 8, 10, 4},
      {"section past the buffer", 8, 4090, 4},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buf = BufferOf(pkg_, 0);
    testsupport::Put16(buf, c.at, c.value);
    Reply r = Send(r0_, Download(true), buf, 4096);
    EXPECT_EQ(r.desc.retval(), kRcEinval);
    EXPECT_EQ(r.desc.U32(24), c.fault);
  }
  EXPECT_EQ(Send(r0_, Download(true), BufferOf(pkg_, 2), 4096).desc.retval(), kRcEinval);  // signing data
  EXPECT_FALSE(b_.ctl().package().loaded());
  // A download cut short by a refused buffer leaves nothing behind.
  EXPECT_EQ(Send(r0_, Download(false), BufferOf(pkg_, 0), 4096).desc.retval(), 0);
  // The last buffer was never sent, so the release discards the one that was accepted.
  Send(r0_, Lock(kOpReleaseResource));
  EXPECT_FALSE(b_.ctl().package().loaded());
  std::vector<uint8_t> table = BufferOf(pkg_, 0);
  EXPECT_EQ(Send(r0_, Upload(), table, 4096).desc.retval(), kRcEnoent);
}

TEST_F(DdpModelTest, UploadAndListShowTheRunningPackage) {
  Reply empty = Send(r0_, Direct(kOpPackageList), {}, 100);
  EXPECT_EQ(empty.desc.retval(), 0);
  EXPECT_EQ(empty.data.at(0), 0);
  Load(r0_);
  EXPECT_TRUE(b_.ctl().package().loaded());
  // The lock has no work to do now, so nobody holds it and a download is refused.
  EXPECT_EQ(Send(r0_, Lock()).desc.U16(28), kGlobalConfigNoWork);
  EXPECT_EQ(Send(r0_, Download(true), BufferOf(pkg_, 0), 4096).desc.retval(), kRcEperm);

  for (size_t i = 0; i < 2; ++i) {
    std::vector<uint8_t> table = BufferOf(pkg_, i);
    // Everything behind the section table is cleared; with two sections that is from byte 20 on.
    // The match below therefore proves that the contents came from the device and not from the
    // request.
    std::fill(table.begin() + 4 + 8 * table[0], table.end(), 0);
    Reply r = Send(r1_, Upload(), table, 4096);  // any function reads what runs
    EXPECT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(r.data, BufferOf(pkg_, i));
  }
  std::vector<uint8_t> unknown = testsupport::Buffer({{99, std::vector<uint8_t>(16)}});
  EXPECT_EQ(Send(r0_, Upload(), unknown, 4096).desc.retval(), kRcEnoent);

  Reply list = Send(r0_, Direct(kOpPackageList), {}, 100);
  ASSERT_EQ(list.desc.retval(), 0);
  // A 4-byte count is followed by one 48-byte entry, whose version is at 0, name at 4 and active
  // flag at 40.
  ASSERT_GE(list.data.size(), 4u + 48u);
  EXPECT_EQ(list.data[0], 1);
  EXPECT_EQ(std::vector<uint8_t>(list.data.begin() + 4, list.data.begin() + 8), (std::vector<uint8_t>{1, 3, 30, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(list.data.data() + 8)), "ICE OS Default Package");
  EXPECT_EQ(list.data[4 + 40], 1);  // active
  // 40 bytes cannot hold the 52 that the count and one entry take.
  EXPECT_EQ(Send(r0_, Direct(kOpPackageList), {}, 40).desc.retval(), kRcEnomem);
}

TEST_F(DdpModelTest, ThePackageIsLostWithThePower) {
  Load(r0_);
  b_.PowerCycle();
  EXPECT_FALSE(b_.ctl().package().loaded());
  Ring ring(&b_, 0);
  ring.BringUp();
  // A grant instead of kGlobalConfigNoWork means that the package has to be downloaded again.
  EXPECT_EQ(Send(ring, Lock()).desc.U16(28), kGlobalConfigGranted);
}

}  // namespace
}  // namespace e810test
