// The ACPI walk from an RSDP to the MCFG table over tables laid out in low
// memory (32-bit physical addresses), including malformed ones.
#include <gtest/gtest.h>

#include <cstring>

#include "src/nalbios.h"
#include "sim/low_memory.h"

namespace {

constexpr size_t kArea = 4 * 4096;

// One low-memory area holding an RSDP, an RSDT and a few tables.
class AcpiArea : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = static_cast<uint8_t *>(sim::MapLowPages(kArea));
    ASSERT_NE(base_, nullptr);
    memset(base_, 0, kArea);
  }
  void TearDown() override { sim::UnmapLowPages(base_, kArea); }

  uint32_t Address(size_t offset) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base_ + offset)); }

  ACPI_RSDP *Rsdp(uint32_t rsdt_address) {
    auto *rsdp = reinterpret_cast<ACPI_RSDP *>(base_);
    memcpy(rsdp->Signature, "RSD PTR ", 8);
    rsdp->RsdtAddress = rsdt_address;
    return rsdp;
  }

  void Table(size_t offset, const char *signature, uint32_t length) {
    ACPI_TABLE_HEADER header = {};
    memcpy(header.Signature, signature, 4);
    header.Length = length;
    memcpy(base_ + offset, &header, sizeof(header));
  }

  // RSDT at 0x100 listing the given table addresses.
  void Rsdt(const std::vector<uint32_t> &entries, uint32_t length = 0, const char *signature = "RSDT") {
    Table(0x100, signature, length != 0 ? length : static_cast<uint32_t>(36 + 4 * entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) memcpy(base_ + 0x100 + 36 + 4 * i, &entries[i], 4);
  }

  uint8_t *base_ = nullptr;
};

TEST_F(AcpiArea, FindsTheMcfgListedInTheRsdt) {
  Table(0x400, "APIC", 44);
  Table(0x600, "MCFG", 60);
  Rsdt({0, Address(0x400), Address(0x600)});
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(_NalFindMcfgFromRsdp(Rsdp(Address(0x100)))), base_ + 0x600);
}

TEST_F(AcpiArea, MalformedTablesFindNothing) {
  struct Case {
    const char *name;
    uint32_t rsdt_offset;  // 0: no RSDT address
    const char *rsdt_signature;
    uint32_t rsdt_length;
    uint32_t mcfg_length;
  };
  // clang-format off
  const Case cases[] = {
      {"no RSDT address", 0, "RSDT", 40, 60},
      {"RSDT with another signature", 0x100, "XSDT", 40, 60},
      {"RSDT shorter than its header", 0x100, "RSDT", 20, 60},
      {"RSDT listing no table", 0x100, "RSDT", 36, 60},
      {"MCFG without an allocation", 0x100, "RSDT", 40, 44},
  };
  // clang-format on
  for (const Case &c : cases) {
    memset(base_, 0, kArea);
    Table(0x600, "MCFG", c.mcfg_length);
    Rsdt({Address(0x600)}, c.rsdt_length, c.rsdt_signature);
    EXPECT_EQ(_NalFindMcfgFromRsdp(Rsdp(c.rsdt_offset ? Address(c.rsdt_offset) : 0)), nullptr) << c.name;
  }
  EXPECT_EQ(_NalFindMcfgFromRsdp(nullptr), nullptr);
}

TEST_F(AcpiArea, AnRsdtClaimingAHugeLengthIsReadOnlyToItsBound) {
  // The claimed length would run 4 GiB past the table (and the mapping); the
  // walk stops at its bound, inside the area.
  static_assert(0x100 + 36 + 4 * NAL_ACPI_MAX_RSDT_ENTRIES <= kArea, "the bound stays inside the test area");
  Rsdt({0, 0}, 0xFFFFFFF0u);
  EXPECT_EQ(_NalFindMcfgFromRsdp(Rsdp(Address(0x100))), nullptr);
  // Within the bound, a listed MCFG is still found.
  Table(0x3000, "MCFG", 60);
  uint32_t mcfg = Address(0x3000);
  memcpy(base_ + 0x100 + 36 + 4 * (NAL_ACPI_MAX_RSDT_ENTRIES - 1), &mcfg, 4);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(_NalFindMcfgFromRsdp(Rsdp(Address(0x100)))), base_ + 0x3000);
}

TEST_F(AcpiArea, RsdpScanLooksAtSixteenByteSteps) {
  memcpy(base_ + 0x208, "RSD PTR ", 8);  // not on a 16-byte step
  EXPECT_EQ(_NalScanForAcpiRsdp(Address(0), kArea), nullptr);
  memcpy(base_ + 0x310, "RSD PTR ", 8);
  EXPECT_EQ(_NalScanForAcpiRsdp(Address(0), kArea), base_ + 0x310);
  EXPECT_EQ(_NalScanForAcpiRsdp(Address(0), 0x310), nullptr);  // outside the length
  EXPECT_EQ(_NalScanForAcpiRsdp(0, kArea), nullptr);
}

}  // namespace
