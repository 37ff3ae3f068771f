// The preparation of a firmware-driven update (package data and component
// table handed to the firmware, with the image checks before them) and the
// comparison of the device's NVM modules with an image.
#include <fstream>
#include <vector>

#include "adapters/module7/ice_update.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

// Two sides of the update are driven here against the simulated controller. For the preparation,
// each test builds a Package, hands it to _NalIcePrepareUpdate and then compares the status with
// what the simulated firmware recorded: the transfer flags, the response bytes and the command
// counts. For the verification, a copy of the simulated flash is compared with the device, first
// unchanged and then with one bit flipped. An adapter has to be booted and opened before either
// call.
constexpr uint32_t kFlagSkipOrom = 0x4;
constexpr uint32_t kFlagFirmwareDrivenFlow = 0x400000;
constexpr uint32_t kVerifyFlashSize = 0x200000;

class PrepareVerifyTest : public E810Test {
 protected:
  sim::e810::Controller &Ctl() { return *static_cast<sim::e810::Controller *>(Model()); }
  // One flag byte per component the firmware received: 1 marks the first, 4 the last, 2 one in
  // between, and a lone component carries 1 | 4 = 5.
  const std::vector<uint8_t> &Transfers() { return Ctl().firmware().update_flow().transfers(); }

  // A package whose selected components each carry a few bytes.
  struct Package {
    NAL_ICE_UPDATE_PACKAGE p = {};
    std::vector<uint8_t> data = std::vector<uint8_t>(64, 0xA5);
    std::vector<uint8_t> components[NAL_ICE_UPDATE_COMPONENTS];
    // `selected` is indexed without a check, so it needs an entry for every component slot. `p`
    // points into this object's own vectors, so the Package has to outlive the call, and a copy
    // would still point at the original's buffers.
    explicit Package(std::vector<bool> selected) {
      p.PackageData = data.data();
      p.PackageDataSize = static_cast<uint32_t>(data.size());
      for (uint32_t i = 0; i < NAL_ICE_UPDATE_COMPONENTS; ++i) {
        components[i].assign(32, static_cast<uint8_t>(i));
        p.Components[i] = {components[i].data(), 32, static_cast<uint8_t>(selected[i]), {}};
        // 0xEE is a marker: a slot that still holds it afterwards got no answer.
        p.Response[i][0] = p.Response[i][1] = 0xEE;
      }
    }
  };
};

TEST_F(PrepareVerifyTest, TheComponentTableGoesInOrderWithItsTransferFlags) {
  struct Case {
    const char *what;
    std::vector<bool> selected;
    uint32_t flags;
    std::vector<uint8_t> transfers;
    // clang-format off
  } cases[] = {
      {"one component", {false, false, true}, kFlagFirmwareDrivenFlow, {5}},
      {"three components", {true, true, true}, kFlagFirmwareDrivenFlow, {1, 2, 4}},
      {"two components", {true, false, true}, kFlagFirmwareDrivenFlow, {1, 4}},
      {"the option ROM skipped", {true, true, true}, kFlagFirmwareDrivenFlow | kFlagSkipOrom, {1, 4}},
  };
  // clang-format on
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Package pkg(c.selected);
    EXPECT_EQ(_NalIcePrepareUpdate(h, &pkg.p, sizeof(pkg.p), nullptr, 0, 0, c.flags), 0u);
    // Nothing clears the list between cases, so this also shows that each preparation starts a new
    // one.
    EXPECT_EQ(Transfers(), c.transfers);
    for (uint32_t i = 0; i < NAL_ICE_UPDATE_COMPONENTS; ++i) {
      // The option ROM is component 0. Skipping it moves the first-transfer flag to component 1,
      // so three selected components give {1, 4} instead of {1, 2, 4}.
      const bool sent = c.selected[i] && !(i == 0 && (c.flags & kFlagSkipOrom));
      EXPECT_EQ(pkg.p.Response[i][0], sent ? 0x00 : 0xEE) << i;
    }
  }
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

TEST_F(PrepareVerifyTest, WhatEndsThePreparationBeforeTheFirmwareHearsOfIt) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  // Cases about the image, the flow flag or the size use this complete package, so that only the
  // argument under test can end the call.
  Package good({true, true, true});
  Package none({false, false, false});
  Package empty({false, true, false});
  empty.p.Components[1].Data = nullptr;
  Package no_data({true, false, false});
  no_data.p.PackageData = nullptr;
  // One byte less than the 0x7FF000 image of the next test, which gets past the size check.
  std::vector<uint8_t> short_image(0x7FEFFF, 0);
  struct Case {
    const char *what;
    NAL_ICE_UPDATE_PACKAGE *package;
    uint32_t size;
    const std::vector<uint8_t> *image;
    uint32_t flags;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"an image below the smallest size", &good.p, 72, &short_image, kFlagFirmwareDrivenFlow, NAL_FLASH_BAD_IMAGE},
      {"without the firmware-driven flow", &good.p, 72, nullptr, 0, NAL_SUCCESS},
      {"a package of 71 bytes", &good.p, 71, nullptr, kFlagFirmwareDrivenFlow, NAL_INVALID_PARAMETER},
      {"no package", nullptr, 72, nullptr, kFlagFirmwareDrivenFlow, NAL_INVALID_PARAMETER},
      {"no package data", &no_data.p, 72, nullptr, kFlagFirmwareDrivenFlow, NAL_INVALID_PARAMETER},
      {"nothing selected", &none.p, 72, nullptr, kFlagFirmwareDrivenFlow, NAL_INVALID_PARAMETER},
      {"a selected component without data", &empty.p, 72, nullptr, kFlagFirmwareDrivenFlow,
       NAL_INVALID_PARAMETER},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> *image = c.image;
    EXPECT_EQ(_NalIcePrepareUpdate(h, c.package, c.size, image ? image->data() : nullptr,
                                   image ? static_cast<uint32_t>(image->size()) : 0, image != nullptr, c.flags),
              c.status);
  }
  // The counts cover all the cases above, so a single command sent by any of them would show here.
  EXPECT_EQ(Commands("0x070A"), 0u);
  EXPECT_EQ(Commands("0x070B"), 0u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

// An image that fails its checks is reported, and the preparation goes on.
TEST_F(PrepareVerifyTest, AFailedImageCheckIsTheResultButThePackageStillGoes) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  Package pkg({false, false, true});
  std::vector<uint8_t> image(0x7FF000, 0);
  // The image is all zeros but long enough, so the failure comes from its content and not from its
  // size.
  const NAL_STATUS status = _NalIcePrepareUpdate(h, &pkg.p, sizeof(pkg.p), image.data(),
                                                 static_cast<uint32_t>(image.size()), 1, kFlagFirmwareDrivenFlow);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(Transfers(), std::vector<uint8_t>{5});
}

TEST_F(PrepareVerifyTest, RefusalsAndBlankFlash) {
  {
    Boot();
    NAL_ADAPTER_HANDLE h = Open();
    AddFault({{"kind", "aq-error"}, {"opcode", "0x070B"}, {"retval", 14}});
    Package pkg({true, true, true});
    EXPECT_EQ(_NalIcePrepareUpdate(h, &pkg.p, sizeof(pkg.p), nullptr, 0, 0, kFlagFirmwareDrivenFlow),
              NAL_AQ_COMMAND_FAILED);
    // The NVM resource must be given back on the failure path too: as many releases as requests.
    EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
    Stop();
  }
  {
    // Nothing to prepare on a blank flash: no firmware runs it.
    ControllerLayout layout = E810Layout();
    layout.extra["nvm_blank"] = true;
    // The flash file of the first block goes, so that this boot does not start from it.
    fs::remove(dir_ / "e810.bin");
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    Package pkg({true, true, true});
    // The sixth argument is 1 although there is no image, and the call still succeeds.
    EXPECT_EQ(_NalIcePrepareUpdate(h, &pkg.p, sizeof(pkg.p), nullptr, 0, 1, kFlagFirmwareDrivenFlow), 0u);
  }
}

// The callback receives only a percentage and no context pointer, so the value has to be kept in a
// global.
uint32_t last_progress = 0;
void RecordProgress(uint32_t percent) { last_progress = percent; }

TEST_F(PrepareVerifyTest, VerifyFindsTheFirstModuleThatDiffers) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  std::vector<uint8_t> image(Ctl().nvm().flash().begin(), Ctl().nvm().flash().end());
  // The calls below pass this size for the image, so a shorter copy would be read past its end.
  ASSERT_EQ(image.size(), kVerifyFlashSize);
  // The routine is reached through the adapter's function table. The cast hides a changed
  // signature from the compiler, so both must be kept in step.
  auto verify = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, const uint8_t *, uint32_t, uint32_t *, uint32_t *,
                               NAL_PROGRESS_CALLBACK))((NAL_ADAPTER_STRUCTURE *)h)
                    ->Functions.NalVerifyNvm;
  ASSERT_NE(verify, nullptr);
  uint32_t module = 0, offset = 0;
  last_progress = 0;
  EXPECT_EQ(verify(h, image.data(), kVerifyFlashSize, &module, &offset, RecordProgress), 0u);
  EXPECT_EQ(last_progress, 100u);
  // One byte of the NVM module (module 14) differs.
  uint32_t nvm_module = 0;
  ASSERT_EQ(NalGetFlashModuleOffset(h, 14, &nvm_module), 0u);
  // XOR changes the byte whatever it held. The expected offset counts from the start of the
  // module, hence 0x123 and not nvm_module + 0x123.
  image[nvm_module + 0x123] ^= 0x01;
  EXPECT_EQ(verify(h, image.data(), kVerifyFlashSize, &module, &offset, nullptr), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(module, 14u);
  EXPECT_EQ(offset, 0x123u);
}

}  // namespace
}  // namespace e810test
