// The DDP package slots against the simulated E810: download in buffers
// under the global configuration lock, the firmware's answers (already
// loaded, security and other refusals), reading back the sections the device
// runs with, the active package's information and the download-and-compare
// test, on both transports of the Tools queue.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/models/e810/e810_controller.h"
#include "tests/support/ddp_package.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

using testsupport::BufferOffset;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::SamplePackage;

// Each test runs once per transport, and the checks look at both sides: the status the slot
// returns and what the simulated controller recorded (commands, loaded state).
class DdpTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen() {
    ControllerLayout layout = E810Layout();
    // The transport is chosen through the controller's revision, so it has to be set in the layout
    // before Boot.
    layout.revision = RevisionOf(GetParam());
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
    // returning a handle cannot do.
    EXPECT_NE(h, 0u);
    return h;
  }
  // The handle is used directly as a pointer to the adapter structure, so it must come from a
  // successful Open.
  static NAL_ADAPTER_FUNCTIONS &Fn(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  // Asks the model itself, so a status that claims success without a loaded package is caught.
  bool Loaded() { return static_cast<sim::e810::Controller *>(Model())->package().loaded(); }
  static NAL_STATUS Write(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &p) {
    return Fn(h).NalWriteDdpPackage(h, p.data(), static_cast<uint32_t>(p.size()));
  }
  // The package with the data of every section in its first two buffers
  // zeroed: what a reader hands the device to fill.
  static std::vector<uint8_t> Blanked(std::vector<uint8_t> p) {
    for (size_t b = 0; b < 2; ++b) {
      // A buffer starts with a 16-bit little-endian section count, and its table of 8-byte entries
      // begins at byte 4. With two sections the zeroing starts at 4 + 8 * 2 = 20. The count and
      // table must survive, because they tell the reader which sections to ask for.
      const size_t at = BufferOffset(b);
      const uint16_t sections = static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
      std::fill(p.begin() + at + 4 + 8 * sections, p.begin() + at + testsupport::kBufferBytes, 0);
    }
    return p;
  }
};

TEST_P(DdpTest, DownloadReadBackInformationAndTest) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  const std::vector<uint8_t> pkg = SamplePackage();
  NAL_ICE_DDP_PACKAGE_INFO info;
  EXPECT_EQ(Fn(h).NalGetDdpPackageInfo(h, &info), NAL_DEVICE_INFORMATION_UNAVAILABLE);  // nothing runs yet

  ASSERT_EQ(Write(h, pkg), 0u);
  EXPECT_TRUE(Loaded());
  EXPECT_EQ(Commands("0x0C40"), 2u);  // the signing buffer stays on the host
  EXPECT_EQ(Extra("ddp_buffers"), 2u);

  // The fill pattern shows any field the slot leaves unwritten; the name check also needs the slot
  // to have written the terminator.
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(Fn(h).NalGetDdpPackageInfo(h, &info), 0u);
  EXPECT_EQ(std::vector<uint8_t>(info.Version, info.Version + 4), (std::vector<uint8_t>{1, 3, 30, 0}));
  EXPECT_STREQ(info.Name, "ICE OS Default Package");
  EXPECT_EQ(info.Value, 0xC0000001u);

  std::vector<uint8_t> read = Blanked(pkg);
  // Guards the comparison below: if blanking changed nothing, a read that filled in nothing would
  // pass as well.
  ASSERT_NE(read, pkg);
  ASSERT_EQ(Fn(h).NalReadDdpPackageSelected(h, read.data(), static_cast<uint32_t>(read.size())), 0u);
  EXPECT_EQ(read, pkg);
  EXPECT_EQ(Commands("0x0C41"), 2u);

  // The firmware runs a package now: another download has no work to do,
  // and the test compares what runs with the image.
  EXPECT_EQ(Write(h, pkg), NAL_DDP_PACKAGE_ALREADY_LOADED);
  // The counter runs on from the first download, so an unchanged 2 means the second write sent no
  // download command at all.
  EXPECT_EQ(Commands("0x0C40"), 2u);
  EXPECT_EQ(Fn(h).NalTestDdpPackage(h, pkg.data(), static_cast<uint32_t>(pkg.size())), 0u);
  // A well-formed image that differs from the running package. The test slot must report the
  // difference and not download this one in its place.
  const std::vector<uint8_t> other = SamplePackage("Another Package", 7);
  EXPECT_EQ(Fn(h).NalTestDdpPackage(h, other.data(), static_cast<uint32_t>(other.size())), NAL_DDP_PACKAGE_READ_FAILED);
}

TEST_P(DdpTest, TestOnAFreshDeviceDownloadsAndCompares) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  const std::vector<uint8_t> pkg = SamplePackage();
  // No download comes first here, so the slot has to load the package itself before it has
  // anything to compare.
  EXPECT_EQ(Fn(h).NalTestDdpPackage(h, pkg.data(), static_cast<uint32_t>(pkg.size())), 0u);
  EXPECT_TRUE(Loaded());
  EXPECT_EQ(Fn(h).NalTestDdpPackage(h, nullptr, 10), 1u);
}

TEST_P(DdpTest, DownloadFailuresAreReported) {
  // An empty change leaves the sample image intact, and a null fault injects nothing. Malformed
  // images give status 1, while an image that merely lacks the ICE segment gives
  // NAL_DDP_PACKAGE_NOT_LOADED; both are found before any download command. Some values sit at
  // arithmetic edges: a segment count of 0x40000000 times 4 bytes wraps to 0 in 32 bits, and
  // 0x0300 sections need 768 * 8 = 6144 bytes of table.
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> change;
    json fault;
    NAL_STATUS status;
    uint64_t downloads;  // 0x0C40 commands the firmware saw
    // clang-format off
  } cases[] = {
      {"firmware: bad RSA signature",
       nullptr,
       {{"kind", "aq-error"}, {"opcode", "0x0C40"}, {"retval", 25}},
       NAL_DDP_PACKAGE_SECURITY_ERROR,
       1},
      {"firmware: missing security manifest",
       nullptr,
       {{"kind", "aq-error"}, {"opcode", "0x0C40"}, {"retval", 24}},
       NAL_DDP_PACKAGE_SECURITY_ERROR,
       1},
      {"firmware: buffer hash mismatch, once",
       nullptr,
       {{"kind", "aq-error"}, {"opcode", "0x0C40"}, {"retval", 28}, {"count", 1}},
       NAL_DDP_PACKAGE_SECURITY_ERROR,
       1},
      {"firmware: I/O error",
       nullptr,
       {{"kind", "aq-error"}, {"opcode", "0x0C40"}, {"retval", 5}},
       NAL_DDP_PACKAGE_NOT_LOADED,
       1},
      {"global configuration lock held elsewhere",
       nullptr,
       {{"kind", "busy"}, {"resource", 4}, {"ms", 50}},
       NAL_DDP_PACKAGE_NOT_LOADED,
       0},
      {"image shorter than its header", [](std::vector<uint8_t> &p) { p.resize(11); }, nullptr, 1, 0},
      {"segment count beyond the image", [](std::vector<uint8_t> &p) { Put32(p, 4, 0x40000000); }, nullptr, 1, 0},
      {"segment size past the image", [](std::vector<uint8_t> &p) { Put32(p, 60 + 8, 0x7FFFFFFF); }, nullptr, 1, 0},
      {"buffer count beyond the segment", [](std::vector<uint8_t> &p) { Put32(p, 60 + 44, 4); }, nullptr, 1, 0},
      {"section past its buffer", [](std::vector<uint8_t> &p) { Put16(p, BufferOffset(1) + 4 + 8 + 4, 4090); }, nullptr,
       1, 0},
      {"section count beyond the buffer", [](std::vector<uint8_t> &p) { Put16(p, BufferOffset(0), 0x0300); }, nullptr,
       1, 0},
      {"only a signing buffer",
       [](std::vector<uint8_t> &p) {
         p = testsupport::Package({testsupport::Buffer({{testsupport::kSigningType, std::vector<uint8_t>(8, 1)}})});
       },
       nullptr, 1, 0},
      {"no ICE segment", [](std::vector<uint8_t> &p) { Put32(p, 60, 0x11); }, nullptr, NAL_DDP_PACKAGE_NOT_LOADED, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    std::vector<uint8_t> pkg = SamplePackage();
    if (c.change) c.change(pkg);
    // Added after the open, so that the fault meets the download and not the start-up.
    if (!c.fault.is_null()) AddFault(c.fault);
    EXPECT_EQ(Write(h, pkg), c.status);
    // One command in the firmware cases means the first refusal ends the download. The fault with
    // count 1 shows this best: the second buffer would have been accepted, yet it must not be
    // sent.
    EXPECT_EQ(Commands("0x0C40"), c.downloads);
    EXPECT_FALSE(Loaded());
    // Nothing of a failed download runs: no information, and the lock is free.
    Model()->ClearFaults();
    NAL_ICE_DDP_PACKAGE_INFO info;
    EXPECT_EQ(Fn(h).NalGetDdpPackageInfo(h, &info), NAL_DEVICE_INFORMATION_UNAVAILABLE);
    // An intact package on the same adapter must load now; a lock still held from the failed
    // attempt would make this fail.
    EXPECT_EQ(Write(h, SamplePackage()), 0u);
    Stop();
  }
  // The loop stopped its last controller, so the null image check needs a new one.
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  EXPECT_EQ(Fn(h).NalWriteDdpPackage(h, nullptr, 100), 1u);
}

TEST_P(DdpTest, ReadBackFailuresAreReported) {
  // As in the download cases, an empty change or a null fault means none. A held lock has its own
  // status here, whereas the download reports it as a package that was not loaded.
  struct Case {
    const char *name;
    bool download_first;
    std::function<void(std::vector<uint8_t> &)> change;
    json fault;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"nothing downloaded", false, nullptr, nullptr, NAL_DDP_PACKAGE_READ_FAILED},
      {"firmware refuses the upload",
       true,
       nullptr,
       {{"kind", "aq-error"}, {"opcode", "0x0C41"}, {"retval", 5}},
       NAL_DDP_PACKAGE_READ_FAILED},
      {"lock held elsewhere",
       false,
       nullptr,
       {{"kind", "busy"}, {"resource", 4}, {"ms", 50}},
       NAL_GLOBAL_CONFIG_LOCK_FAILED},
      {"first buffer is a signing buffer", true,
       [](std::vector<uint8_t> &p) { Put32(p, BufferOffset(0) + 4, testsupport::kSigningType); }, nullptr,
       NAL_DDP_PACKAGE_BAD},
      {"buffer count beyond the segment", true, [](std::vector<uint8_t> &p) { Put32(p, 60 + 44, 9); }, nullptr,
       NAL_DDP_PACKAGE_BAD},
      {"section table past the buffer", true, [](std::vector<uint8_t> &p) { Put16(p, BufferOffset(1) + 4 + 4, 4095); },
       nullptr, NAL_DDP_PACKAGE_READ_FAILED},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    // The download has to precede the fault. With the lock busy it would fail itself, which is why
    // that case does without one.
    if (c.download_first) ASSERT_EQ(Write(h, SamplePackage()), 0u);
    std::vector<uint8_t> pkg = SamplePackage();
    if (c.change) c.change(pkg);
    if (!c.fault.is_null()) AddFault(c.fault);
    // The sample goes in without blanking, since only the status is compared.
    EXPECT_EQ(Fn(h).NalReadDdpPackageSelected(h, pkg.data(), static_cast<uint32_t>(pkg.size())), c.status);
    Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, DdpTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
