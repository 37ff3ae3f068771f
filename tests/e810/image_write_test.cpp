// The shared-image write (a whole shadow-RAM image, chunk by chunk, the
// device's own MAC addresses kept unless the image is to go in as it is)
// judged by the committed NVM after a power cycle, under every fault the
// model can inject into it: success only when the flash holds the image
// (with the device's addresses and a valid checksum); a failure leaves the
// committed NVM as it was.
#include <fstream>

#include "tests/e810/harness.h"

namespace e810test {
namespace image_write {
namespace {

namespace factory = sim::e810::factory;

constexpr uint32_t kFlashSize = 0x200000;
constexpr uint32_t kWords = sim::e810::kSrWords;
constexpr uint32_t kChunkWords = 2048;

// The TLVs of the addresses an image write keeps, and the entries each holds
// on this board: the PCIe serial address (one entry of 4 words), the port
// addresses of the factory layout (4 words each), the manageability addresses
// (3 words each) and the 20 HLP addresses (3 words each) the writer keeps.
struct AddressTlv {
  uint16_t id;
  uint16_t entry_words;
  uint16_t entries;
};
constexpr AddressTlv kSerial = {0x0133, 4, 1};
constexpr AddressTlv kPort = {factory::kTlvMac, factory::kMacEntryWords, 2};
constexpr AddressTlv kManageability = {0x0110, 3, 4};
constexpr AddressTlv kHlp = {0x011E, 3, 20};

uint16_t Word(const std::vector<uint8_t> &flash, uint32_t word) {
  return static_cast<uint16_t>(flash[2 * word] | (flash[2 * word + 1] << 8));
}
void SetWord(std::vector<uint8_t> &flash, uint32_t word, uint16_t value) {
  flash[2 * word] = static_cast<uint8_t>(value);
  flash[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

// The factory flash with the address TLVs the factory layout lacks appended
// to its PFA, each address distinct, and the bank's checksum made right.
std::vector<uint8_t> BoardFlash() {
  std::vector<uint8_t> flash = FactoryFlashImage(kFlashSize);
  const uint32_t pfa = Word(flash, sim::e810::kWordPfaPointer);
  uint32_t end = pfa + Word(flash, pfa);
  uint16_t seed = 0x0A00;
  for (const AddressTlv &tlv : {kSerial, kManageability, kHlp}) {
    const uint16_t length = static_cast<uint16_t>(tlv.entry_words * tlv.entries);
    SetWord(flash, end, tlv.id);
    SetWord(flash, end + 1, length);
    for (uint16_t i = 0; i < length; ++i) SetWord(flash, end + 2 + i, static_cast<uint16_t>(seed + i));
    seed = static_cast<uint16_t>(seed + 0x100);
    end += 2u + length;
  }
  SetWord(flash, pfa, static_cast<uint16_t>(end - pfa));
  std::vector<uint16_t> sr(kWords);
  for (uint32_t w = 0; w < kWords; ++w) sr[w] = Word(flash, w);
  SetWord(flash, sim::e810::kWordChecksum, sim::e810::ComputeSrChecksum(sr.data(), kWords));
  return flash;
}

// The word offsets of every kept address (three words per entry).
std::vector<uint32_t> AddressWords(const std::vector<uint16_t> &sr) {
  std::vector<uint32_t> words;
  for (const AddressTlv &tlv : {kSerial, kPort, kManageability, kHlp}) {
    const sim::e810::PfaTlv found = sim::e810::FindPfaTlv(sr.data(), kWords, tlv.id);
    EXPECT_NE(found.at, 0u) << std::hex << tlv.id;
    for (uint32_t e = 0; e < tlv.entries; ++e)
      for (uint32_t i = 0; i < 3; ++i) words.push_back(found.data() + e * tlv.entry_words + i);
  }
  return words;
}

// The image to write: every word from 0x2000 on changed (twelve of the
// sixteen chunks), and every kept address changed as well.
std::vector<uint16_t> NewImage(const std::vector<uint16_t> &old) {
  std::vector<uint16_t> image = old;
  for (uint32_t w = 0x2000; w < kWords; ++w) image[w] = static_cast<uint16_t>(old[w] ^ 0x5A5A ^ w);
  for (uint32_t w : AddressWords(old)) image[w] = static_cast<uint16_t>(0xEE00 | (w & 0xFF));
  return image;
}

struct ImageFault {
  std::string name;
  json faults;  // array
  bool succeeds;
  // A word the firmware refuses: the write goes on without it.
  uint32_t readonly = 0;
};

void PrintTo(const ImageFault &f, std::ostream *os) { *os << f.name; }

class ImageWriteProof : public E810Test, public ::testing::WithParamInterface<std::tuple<Transport, ImageFault>> {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    const std::vector<uint8_t> flash = BoardFlash();
    std::ofstream(dir_ / "e810.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(flash.data()), static_cast<std::streamsize>(flash.size()));
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(std::get<0>(GetParam()));
    Boot(layout);
  }

  // Writes the new image with the row's faults in place; the committed NVM
  // after a power cycle judges the result.
  void Judge(bool as_is) {
    const ImageFault &f = std::get<1>(GetParam());
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    const std::vector<uint16_t> old = Words(0, kWords, true);
    ASSERT_EQ(old, Words(0, kWords, false));
    const std::vector<uint16_t> image = NewImage(old);
    std::vector<uint16_t> expected = image;
    if (!as_is)
      for (uint32_t w : AddressWords(old)) expected[w] = old[w];
    if (f.readonly) expected[f.readonly] = old[f.readonly];
    expected[sim::e810::kWordChecksum] = ExpectedChecksum(expected);
    for (const json &fault : f.faults) AddFault(fault);

    const NAL_STATUS status = NalWriteSharedEepromImage(h, image.data(), kWords, as_is ? 1 : 0, 0, nullptr);
    PowerCycle();
    const std::vector<uint16_t> committed = Words(0, kWords, true);
    if (status == NAL_SUCCESS) {
      EXPECT_TRUE(committed == expected) << "success, but the flash does not hold the image";
    } else {
      EXPECT_TRUE(committed == old) << "failed (0x" << std::hex << status << "), but the flash changed";
    }
    EXPECT_EQ(status == NAL_SUCCESS, f.succeeds) << std::hex << status;
  }
};

TEST_P(ImageWriteProof, KeepsTheDevicesAddresses) { Judge(false); }

TEST_P(ImageWriteProof, WritesAnImageAsItIs) { Judge(true); }

json Fault(const char *kind, json args) {
  args["kind"] = kind;
  return args;
}

// Power faults: at the first word, after the first chunk, in the middle, at
// the last word and at the commit (every word in).
std::vector<ImageFault> PowerRows() {
  std::vector<ImageFault> rows;
  for (const char *kind : {"power-loss", "lost-writes"}) {
    for (uint32_t n : {0u, kChunkWords, 8 * kChunkWords + 5, kWords - 1, kWords}) {
      const std::string name = std::string(kind == std::string("power-loss") ? "PowerLoss" : "LostWrites");
      rows.push_back({name + "After" + std::to_string(n), json::array({Fault(kind, {{"writes", n}})}), false});
    }
  }
  return rows;
}

// clang-format off
const std::vector<ImageFault> kCommandRows = {
    {"NoFault", json::array(), true},
    // The chunk with the word is refused; its words go one by one, the
    // refused one left out.
    {"ReadOnlyWord", json::array({Fault("readonly", {{"word", 0x3001}})}), true, 0x3001},
    // The first chunk is refused once; its words go one by one.
    {"FirstChunkRefused", json::array({Fault("aq-error", {{"opcode", "0x0703"}, {"retval", 5}, {"count", 1}})}),
     true},
    {"EveryWriteRefused", json::array({Fault("aq-error", {{"opcode", "0x0703"}, {"retval", 5}})}), false},
    {"RecalculationRefused", json::array({Fault("aq-error", {{"opcode", "0x0706"}, {"retval", 5}})}), false},
    // The activate refused: the fallback's rewrite commits.
    {"ActivateRefused", json::array({Fault("aq-error", {{"opcode", "0x0707"}, {"retval", 5}})}), true},
    {"ActivateHangs", json::array({Fault("aq-hang", {{"opcode", "0x0707"}})}), false},
    {"WriteHangs", json::array({Fault("aq-hang", {{"opcode", "0x0703"}})}), false},
};
// clang-format on

// Completion events exist on the ring only: a chunk that took effect without
// its event, and one whose event says it did not.
// clang-format off
const std::vector<ImageFault> kEventRows = {
    {"ChunkWithoutEvent", json::array({Fault("no-event", {{"opcode", "0x0703"}})}), false},
    {"ChunkEventError", json::array({Fault("event-error", {{"opcode", "0x0703"}, {"retval", 5}})}), false},
};
// clang-format on

std::string RowName(const ::testing::TestParamInfo<ImageWriteProof::ParamType> &info) {
  return std::string(Name(std::get<0>(info.param))) + std::get<1>(info.param).name;
}

const auto kTransports = ::testing::Values(Transport::kRing, Transport::kCsr);
INSTANTIATE_TEST_SUITE_P(Commands, ImageWriteProof, ::testing::Combine(kTransports, ::testing::ValuesIn(kCommandRows)),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Power, ImageWriteProof, ::testing::Combine(kTransports, ::testing::ValuesIn(PowerRows())),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Events, ImageWriteProof,
                         ::testing::Combine(::testing::Values(Transport::kRing), ::testing::ValuesIn(kEventRows)),
                         RowName);

}  // namespace
}  // namespace image_write
}  // namespace e810test
