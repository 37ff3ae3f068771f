// The cause a failed NVM operation names is the one that happened: a command
// that never completes is a time-out, a controller that lost its power (its
// registers read all ones) is named as such whatever step met it first, and a
// PFA word that cannot be read is the read's failure, not a bad image. In
// every case the committed NVM stays as it was.
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr NAL_STATUS kTimeout = 0xC86A0A04u;
constexpr NAL_STATUS kNoRegisters = 0xC86A2054u;
constexpr NAL_STATUS kReadFailed = 0xC86A2029u;

struct CauseCase {
  const char *name;
  json fault;
  // Where the fault strikes: on the word write, or on the checksum update
  // that commits it.
  bool at_commit;
  NAL_STATUS status;
};

void PrintTo(const CauseCase &c, std::ostream *os) { *os << c.name; }

class FailureCauseTest : public E810Test, public ::testing::WithParamInterface<std::tuple<Transport, CauseCase>> {};

TEST_P(FailureCauseTest, NamesWhatHappenedAndCommitsNothing) {
  const auto &[transport, c] = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(LayoutOn(transport));
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, 0x8000, true);
  const uint16_t value = static_cast<uint16_t>(~before[0x1020]);
  if (c.at_commit) {
    ASSERT_EQ(NalWriteEeprom16(h, 0x1020, value), 0u);
    AddFault(c.fault);
    EXPECT_EQ(NalUpdateEepromChecksum(h), c.status);
  } else {
    AddFault(c.fault);
    EXPECT_EQ(NalWriteEeprom16(h, 0x1020, value), c.status);
  }
  EXPECT_EQ(Words(0, 0x8000, true), before);
}

const CauseCase kCauses[] = {
    {"ActivateNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0707"}}, true, kTimeout},
    {"RecalculationNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0706"}}, true, kTimeout},
    {"PowerLostAtTheCommit", json{{"kind", "power-loss"}, {"writes", 0}}, true, kNoRegisters},
    {"PowerLostAtTheWord", json{{"kind", "power-loss"}, {"writes", 0}}, false, kNoRegisters},
    {"WordNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0703"}}, false, kTimeout},
    // The firmware refuses to write the checksum word: it is read-only.
    {"ReadOnlyChecksumWord", json{{"kind", "readonly"}, {"word", "0x3F"}}, true, 0xC86A203Eu},
};

std::string CauseName(const ::testing::TestParamInfo<FailureCauseTest::ParamType> &info) {
  return std::string(Name(std::get<0>(info.param))) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureCauseTest,
                         ::testing::Combine(::testing::Values(Transport::kRing, Transport::kCsr),
                                            ::testing::ValuesIn(kCauses)),
                         CauseName);

// The PFA lookups read word 0x40 and the PFA length first; when the reads
// themselves fail, their failure is the answer.
class PfaReadCauseTest : public E810Test, public ::testing::WithParamInterface<Transport> {};

TEST_P(PfaReadCauseTest, AFailedReadIsNotABadImage) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(LayoutOn(GetParam()));
  ASSERT_NE(h, 0u);
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}});
  uint32_t offset = 0, count = 0;
  EXPECT_EQ(_NalIceGetPfaSubmoduleOffset(h, 0x010F, nullptr, 0, &offset), kReadFailed);
  EXPECT_EQ(_NalIceReadPfa(h, nullptr, 0, &count, nullptr), kReadFailed);
  EXPECT_EQ(_NalIceGetPfaTlvIds(h, nullptr, 0, &count, nullptr), kReadFailed);
  EXPECT_EQ(Hw(h)->nvm_owned, 0);
  EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, PfaReadCauseTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

// A PFA list whose walk runs past the end of an image ends in the read's
// failure, not in a shorter list.
TEST(PfaTlvIdsTest, AWalkPastTheImageIsAFailureNotAShortList) {
  // Word 0x40 points at the PFA at 0x50: length 12, TLVs 0x0101 and 0x0102
  // of two words each, then TLV 0x0103 of one word.
  std::vector<uint16_t> image(0x5B, 0);
  image[0x40] = 0x50;
  const uint16_t pfa[] = {12, 0x0101, 2, 0xAAAA, 0xBBBB, 0x0102, 2, 0xCCCC, 0xDDDD, 0x0103, 1};
  std::copy(std::begin(pfa), std::end(pfa), image.begin() + 0x50);
  uint32_t count = 0;
  uint16_t ids[8] = {};
  // Every word the walk needs lies inside: three TLVs.
  ASSERT_EQ(_NalIceGetPfaTlvIds(0, image.data(), static_cast<uint32_t>(image.size()), &count, ids), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[2], 0x0103);
  // Cut the image inside the third TLV's header: its length word is missing.
  EXPECT_EQ(_NalIceGetPfaTlvIds(0, image.data(), 0x5A, &count, ids), 0xC86A200Au);
}

}  // namespace
}  // namespace e810test
