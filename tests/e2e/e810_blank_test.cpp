// An E810 whose flash is blank: the tool cannot read a VPD from it and says
// so; once an image is programmed through the NAL (the flash controller's
// registers, or the bit-banged lines on a globally blank flash) and the power
// is cycled, the firmware serves the image and the tool writes its VPD.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/models/e810/e810_factory_image.h"
#include "sim/models/e810/e810_nvm.h"
#include "src/device_i.h"
#include "src/flash/nalflash.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kFlashSize = 0x200000;
constexpr uint32_t kBank1 = 0x10000;
using testsupport::kVpdImageWords;

// The configuration words nothing reads stay erased: the programming of a
// globally blank flash runs bit by bit, and their pattern would take the most
// of it.
std::vector<uint8_t> FactoryImage() {
  sim::e810::FactoryParams p;
  p.pattern = false;
  const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0x00, 0x10};
  std::copy(mac, mac + 6, p.mac);
  p.ports = 2;
  p.device_id = 0x1592;
  p.flash_size = kFlashSize;
  return sim::e810::BuildFactoryImage(p);
}

json Machine(const json &extra) {
  testsupport::ControllerLayout layout;
  layout.model = "e810";
  layout.device = 0x1592;
  layout.subsystem = 0x0002;
  layout.ports = 2;
  layout.nvm = "e810.bin";
  layout.mac = "001B21AB0010";
  layout.extra = extra;
  return testsupport::Machine({testsupport::ControllerFunctions(layout)});
}

// Opens function 0 of the bench's controller in this process, as the tool
// would, and writes `image` into its flash through the device API.
void ProgramFlash(const TestBench &bench, const std::vector<uint8_t> &image, uint32_t expected_mode) {
  testsupport::Firmware firmware(testsupport::ExistingBench{bench.bench()});
  ASSERT_TRUE(firmware.Boot()) << firmware.error();
  ASSERT_EQ(firmware.os_status(), 0u);
  std::vector<NAL_DEVICE_LOCATION> locations(8);
  uint32_t count = static_cast<uint32_t>(locations.size());
  ASSERT_EQ(NalScanPciBus(locations.data(), &count), 0u);
  ASSERT_GE(count, 1u);
  NAL_ADAPTER_HANDLE handle = 0;
  ASSERT_EQ(NalInitializeAdapter(locations[0], nullptr, &handle, 0x20000000u), 0u);
  EXPECT_EQ(NalGetFlashMode(handle), expected_mode);
  EXPECT_EQ(NalWriteFlashImage(handle, image.data(), static_cast<uint32_t>(image.size()), nullptr), 0u);
  EXPECT_EQ(NalReleaseAdapter(handle), 0u);
}

struct Case {
  const char *name;
  json extra;             // model keys of the bench
  bool erase_signatures;  // the bench's flash: the factory image without its bank signatures
  uint32_t mode;          // the flash mode the programming sees
};

class E810BlankFlash : public testing::TestWithParam<Case> {};

TEST_P(E810BlankFlash, ProgrammedAndPowerCycledTheToolWritesItsVpd) {
  const Case &c = GetParam();
  TestBench bench(Machine(c.extra));
  if (c.erase_signatures) {
    std::vector<uint8_t> flash = FactoryImage();
    std::fill(flash.begin(), flash.begin() + 64, 0xFF);
    std::fill(flash.begin() + kBank1, flash.begin() + kBank1 + 64, 0xFF);
    std::ofstream(bench.bench() / "e810.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(flash.data()), static_cast<std::streamsize>(flash.size()));
  }
  const std::vector<std::string> write = {"/NIC=1", "/PN=PN-BLANK", "/PCB=A01", "/SN=S1"};

  // Nothing serves a blank flash: the tool fails and changes nothing.
  const ProcessResult before = bench.Run(write);
  EXPECT_EQ(before.exit_code, 1) << before.out;
  EXPECT_NE(before.out.find("Write VPD structure Failed. -Error : "), std::string::npos) << before.out;
  EXPECT_EQ(before.out.find("Updated"), std::string::npos) << before.out;

  ProgramFlash(bench, FactoryImage(), c.mode);
  bench.PowerCycleModels();
  const ProcessResult after = bench.Run(write);
  EXPECT_EQ(after.exit_code, 0) << after.out;
  EXPECT_NE(after.out.find("Updated new VPD structure for NIC1 to NIC2 of PN-BLANK\n"), std::string::npos) << after.out;

  bench.PowerCycleModels();
  const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(1), 0, sim::e810::kSrWords, true);
  EXPECT_EQ(sim::e810::VerifySrChecksum(nvm.data(), sim::e810::kSrWords), sim::e810::kChecksumTarget);
  const uint32_t vpd = sim::e810::FindPfaTlv(nvm.data(), sim::e810::kSrWords, sim::e810::factory::kTlvVpd).data();
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, kVpdImageWords));
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.fields["PN"].substr(0, 8), "PN-BLANK");
}

INSTANTIATE_TEST_SUITE_P(Flash, E810BlankFlash,
                         testing::Values(Case{"NoValidBank", {{"flash_size", "0x200000"}}, true, NAL_FLASH_MODE_BLANK},
                                         Case{"ErasedThroughout",
                                              {{"flash_size", "0x200000"}, {"nvm_blank", true}},
                                              false,
                                              NAL_FLASH_MODE_GLOBAL_BLANK}),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
