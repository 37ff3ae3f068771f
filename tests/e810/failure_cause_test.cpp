// The status a failed NVM operation gives is the one its step defines: a
// refused word write (one that never completes as well) is a write failure,
// a read-only word is named so; a checksum recalculation or an activate that
// fails or never completes is a failed admin command; a commit whose
// activate and fallback both fail gives the fallback's failure. A controller
// that lost its power gives the status of the step that met it. A PFA word
// that cannot be read is the read's failure, not a bad image. In every case
// the committed NVM stays as it was.
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr NAL_STATUS kReadFailed = NAL_EEPROM_READ_FAILED;

struct CauseCase {
  const char *name;
  json fault;
  // Where the fault strikes: on the word write, or on the checksum update
  // that commits it.
  bool at_commit;
  NAL_STATUS ring, csr;  // the status on each Tools-queue transport
};

void PrintTo(const CauseCase &c, std::ostream *os) { *os << c.name; }

class FailureCauseTest : public E810Test, public ::testing::WithParamInterface<std::tuple<Transport, CauseCase>> {};

TEST_P(FailureCauseTest, GivesTheStepsStatusAndCommitsNothing) {
  const auto &[transport, c] = GetParam();
  const NAL_STATUS status = transport == Transport::kRing ? c.ring : c.csr;
  NAL_ADAPTER_HANDLE h = BootAndOpen(LayoutOn(transport));
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, 0x8000, true);
  const uint16_t value = static_cast<uint16_t>(~before[0x1020]);
  if (c.at_commit) {
    ASSERT_EQ(NalWriteEeprom16(h, 0x1020, value), 0u);
    AddFault(c.fault);
    EXPECT_EQ(NalUpdateEepromChecksum(h), status);
  } else {
    AddFault(c.fault);
    EXPECT_EQ(NalWriteEeprom16(h, 0x1020, value), status);
  }
  EXPECT_EQ(Words(0, 0x8000, true), before);
}

// clang-format off
const CauseCase kCauses[] = {
    // The queue stays busy with the hung activate: the fallback cannot read
    // the MAC block's place, and that read's failure is the result.
    {"ActivateNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0707"}}, true, kReadFailed, kReadFailed},
    {"RecalculationNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0706"}}, true, NAL_AQ_COMMAND_FAILED,
     NAL_AQ_COMMAND_FAILED},
    {"RecalculationRefused", json{{"kind", "aq-error"}, {"opcode", "0x0706"}, {"retval", 5}}, true,
     NAL_AQ_COMMAND_FAILED, NAL_AQ_COMMAND_FAILED},
    // The firmware refuses to write the checksum word: the recalculation
    // failed.
    {"ReadOnlyChecksumWord", json{{"kind", "readonly"}, {"word", "0x3F"}}, true, NAL_AQ_COMMAND_FAILED,
     NAL_AQ_COMMAND_FAILED},
    // The power goes with the first NVM write: on the ring the NVM resource
    // can no longer be taken, in the CSR mailbox the fallback's read fails.
    {"PowerLostAtTheCommit", json{{"kind", "power-loss"}, {"writes", 0}}, true, NAL_RESOURCE_UNAVAILABLE, kReadFailed},
    {"PowerLostAtTheWord", json{{"kind", "power-loss"}, {"writes", 0}}, false, NAL_EEPROM_WRITE_FAILED,
     NAL_EEPROM_WRITE_FAILED},
    {"WordNeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0703"}}, false, NAL_EEPROM_WRITE_FAILED,
     NAL_EEPROM_WRITE_FAILED},
    {"WordReadOnly", json{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}, false,
     NAL_WRITE_RO_WORD_FAILED, NAL_WRITE_RO_WORD_FAILED},
};
// clang-format on

std::string CauseName(const ::testing::TestParamInfo<FailureCauseTest::ParamType> &info) {
  return std::string(Name(std::get<0>(info.param))) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureCauseTest,
                         ::testing::Combine(::testing::Values(Transport::kRing, Transport::kCsr),
                                            ::testing::ValuesIn(kCauses)),
                         CauseName);

// An activate whose completion never comes is a failed admin command, as
// one whose completion carries an error is (the ring alone has completion
// events).
TEST_F(E810Test, AnActivateNeverConfirmedIsAFailedCommand) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(LayoutOn(Transport::kRing));
  ASSERT_NE(h, 0u);
  for (const char *kind : {"no-event", "event-error"}) {
    SCOPED_TRACE(kind);
    json fault = {{"kind", kind}, {"opcode", "0x0707"}};
    if (std::string(kind) == "event-error") fault["retval"] = 5;
    AddFault(fault);
    EXPECT_EQ(_NalIceWriteActivate(h, 0x1000), NAL_AQ_COMMAND_FAILED);
    EXPECT_EQ(Hw(h)->nvm_owned, 0);
    EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
    Model()->ClearFaults();
  }
}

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
  EXPECT_EQ(_NalIceGetPfaTlvIds(0, image.data(), 0x5A, &count, ids), NAL_EEPROM_BAD_INDEX);
}

}  // namespace
}  // namespace e810test
