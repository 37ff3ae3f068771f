// Audit of the ten device tables against the listed row keys and the NIC type
// each row's branding text must give.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <string>

#include "tests/registry/registry_test_util.h"

namespace {

using registry_test::ListedRow;

const std::vector<ListedRow> &Listed() {
  static const std::vector<ListedRow> rows = registry_test::LoadListedRows();
  return rows;
}

std::vector<ListedRow> ListedOfModule(uint32_t module) {
  std::vector<ListedRow> out;
  for (const ListedRow &row : Listed()) {
    if (row.module == module) out.push_back(row);
  }
  return out;
}

// Rows whose branding the tool's NIC list may not print: only the one text
// that is given longer than the list's buffer.
bool MayExceedNicListBuffer(uint32_t module, const std::string &key) { return module == 5 && key == "0D58/8086:0000"; }

// Every module has a table and the listing has rows of every module, so the
// row-by-row audit below compares something on each side (a listing that
// could not be read holds no rows).
TEST(DeviceTableAudit, EveryModuleHasATableAndListedRows) {
  for (uint32_t module = 0; module < 10; module++) {
    const NAL_BRANDING_TABLE *table = _NalGetModuleDeviceTable(module);
    ASSERT_NE(table, nullptr) << "module " << module;
    EXPECT_GT(table->Count, 0u) << "module " << module;
    EXPECT_FALSE(ListedOfModule(module).empty()) << "module " << module;
  }
}

class ModuleTableAudit : public ::testing::TestWithParam<uint32_t> {};

bool IsWildcardRow(const NAL_DEVICE_IDS &ids) {
  return ids.SubsystemVendorId == 0xFFFF && ids.SubsystemId == 0xFFFF && ids.RevisionId == 0xFF;
}

// The table holds exactly the listed rows, in the listed order except that a
// row keyed by subsystem or revision that is listed after a wildcard row of its
// device has moved in front of it (the listing groups rows by NIC type, which
// loses that order).
TEST_P(ModuleTableAudit, RowsAreTheListedRowsInListedOrder) {
  const uint32_t module = GetParam();
  const NAL_BRANDING_TABLE *table = _NalGetModuleDeviceTable(module);
  ASSERT_NE(table, nullptr);
  const std::vector<ListedRow> listed = ListedOfModule(module);
  ASSERT_EQ(table->Count, listed.size());
  // Position of each table row in the listing; identical keys pair up in order.
  std::vector<size_t> position(table->Count);
  std::vector<bool> taken(listed.size(), false);
  for (uint32_t i = 0; i < table->Count; i++) {
    size_t j = 0;
    while (j < listed.size() && (taken[j] || !registry_test::SameKey(table->Rows[i], listed[j].ids))) j++;
    ASSERT_LT(j, listed.size()) << "module " << module << " row " << i << " is not listed";
    taken[j] = true;
    position[i] = j;
    static const uint8_t kZero[6] = {};
    EXPECT_EQ(memcmp(table->Rows[i].Zero, kZero, sizeof(kZero)), 0);
  }
  // A row moves when it is keyed by subsystem or revision and listed after a
  // wildcard row of its device; only such a row may pass others.
  auto moves = [&](const ListedRow &row, size_t listedAt) {
    if (IsWildcardRow(row.ids)) return false;
    for (size_t k = 0; k < listedAt; k++) {
      if (IsWildcardRow(listed[k].ids) && listed[k].ids.VendorId == row.ids.VendorId &&
          listed[k].ids.DeviceId == row.ids.DeviceId) {
        return true;
      }
    }
    return false;
  };
  for (uint32_t a = 0; a < table->Count; a++) {
    for (uint32_t b = a + 1; b < table->Count; b++) {
      if (position[a] < position[b]) continue;
      const ListedRow &moved = listed[position[a]];
      const ListedRow &passed = listed[position[b]];
      const bool sameDevice = moved.ids.VendorId == passed.ids.VendorId && moved.ids.DeviceId == passed.ids.DeviceId;
      const bool allowed = moves(moved, position[a]) && (!sameDevice || IsWildcardRow(passed.ids));
      EXPECT_TRUE(allowed) << "module " << module << ": " << moved.key << " stands before " << passed.key;
    }
  }
}

TEST_P(ModuleTableAudit, EveryTextGivesTheListedNicType) {
  const uint32_t module = GetParam();
  const NAL_BRANDING_TABLE *table = _NalGetModuleDeviceTable(module);
  const std::vector<ListedRow> listed = ListedOfModule(module);
  for (uint32_t i = 0; i < table->Count; i++) {
    const ListedRow *entry = nullptr;
    for (const ListedRow &row : listed) {
      if (registry_test::SameKey(table->Rows[i], row.ids)) {
        // A key listed twice is listed with one type.
        if (entry != nullptr) EXPECT_EQ(entry->nic_type, row.nic_type) << row.key;
        entry = &row;
      }
    }
    ASSERT_NE(entry, nullptr) << "module " << module << " row " << i;
    ASSERT_NE(table->Rows[i].BrandingString, nullptr) << entry->key;
    const std::string text = table->Rows[i].BrandingString;
    const std::string where = std::to_string(module) + "/" + entry->key + " \"" + text + "\"";
    EXPECT_EQ(registry_test::NicTypeOfText(text), entry->nic_type) << where;
    if (!MayExceedNicListBuffer(module, entry->key)) EXPECT_LE(text.size(), 58u) << where;
    EXPECT_EQ(text.rfind("Razod(R) ", 0), 0u) << where;
  }
}

// Probing with a row's own key (wildcard fields left as wildcard values, which
// no specific row carries) must find that row or an identical earlier one: no
// specific row is shadowed by a wildcard row of its device.
TEST_P(ModuleTableAudit, EverySpecificRowIsReachable) {
  const uint32_t module = GetParam();
  const NAL_BRANDING_TABLE *table = _NalGetModuleDeviceTable(module);
  for (uint32_t i = 0; i < table->Count; i++) {
    const NAL_BRANDING_ENTRY &row = table->Rows[i];
    const NAL_DEVICE_IDS probe = {row.VendorId, row.DeviceId, row.SubsystemVendorId, row.SubsystemId, row.RevisionId};
    const NAL_BRANDING_ENTRY *found = _NalFindBrandingEntry(table, &probe);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(registry_test::SameKey(*found, probe))
        << "module " << module << " row " << i << " is shadowed by row " << (found - table->Rows);
  }
}

INSTANTIATE_TEST_SUITE_P(AllModules, ModuleTableAudit, ::testing::Range(0u, 10u));

struct GivenText {
  uint32_t module;
  const char *key;
  const char *text;
};

// Texts that are the system's own, byte for byte.
TEST(DeviceTableAudit, GivenTextsAreExact) {
  // clang-format off
  const GivenText kGiven[] = {
      {3, "10FB/1028:1F72", "Razod(R) Ethernet 10G 4P X520/I350 rNDC"},
      {3, "1528/1028:1F61", "Razod(R) Ethernet 10G 4P X540/I350 rNDC"},
      {3, "1563/1028:1FA8", "Razod(R) Ethernet 10G 4P X550/I350 rNDC"},
      {0, "1521/1028:1F62", "Razod(R) Gigabit 4P X540/I350 rNDC"},
      {5, "1572/1028:1F99", "Razod(R) Ethernet 10G 4P X710/I350 rNDC"},
      {7, "1592/8086:0001", "Razod(R) Ethernet Network Adapter E810-C-Q1"},
      {7, "1590", "Razod(R) Ethernet Controller E810-C"},
      {7, "1890", "Razod(R) Ethernet Connection E822-C for backplane"},
      {5, "374C", "Razod(R) Ethernet Connection X722 A0"},
      {3, "15A7", "Razod(R) Razod(R) Ethernet Connection X552"},
      {5, "0D58/8086:0000",
       "Razod(R) Ethernet Controller XXV710 Razod(R) FPGA Programmable Acceleration Card N3000 for Networking"},
  };
  // clang-format on
  for (const GivenText &given : kGiven) {
    NAL_DEVICE_IDS ids;
    ASSERT_TRUE(registry_test::ParseKey(given.key, &ids));
    const NAL_BRANDING_ENTRY *row = _NalFindBrandingEntry(_NalGetModuleDeviceTable(given.module), &ids);
    ASSERT_NE(row, nullptr) << given.key;
    ASSERT_TRUE(registry_test::SameKey(*row, ids)) << given.key;
    EXPECT_STREQ(row->BrandingString, given.text);
  }
  // The N3000 text is the longest of every table: what a branding buffer must hold.
  size_t longest = 0;
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    const NAL_BRANDING_TABLE *table = _NalGetModuleDeviceTable(module);
    for (uint32_t i = 0; i < table->Count; i++)
      if (table->Rows[i].BrandingString != nullptr) longest = std::max(longest, strlen(table->Rows[i].BrandingString));
  }
  EXPECT_EQ(longest, 101u);
}

TEST(DeviceTableAudit, SpecialTableHoldsTheFiveRowsInOrder) {
  struct Row {
    uint16_t device;
    const char *text;
  };
  // clang-format off
  const Row kExpected[] = {
      {0x1085, "Razod(R) ZUZ/1000 Serial over LAN"},
      {0x108D, "Razod(R) Active Management Technology - IDE-R"},
      {0x108E, "Razod(R) Active Management Technology - KCS"},
      {0x1A38, "Razod(R) IOAT Chipset DMA Controller"},
      {0x108F, "Razod(R) Active Management Technology - SOL"},
  };
  // clang-format on
  ASSERT_EQ(NalSpecialDeviceTable.Count, 5u);
  for (uint32_t i = 0; i < 5; i++) {
    const NAL_BRANDING_ENTRY &row = NalSpecialDeviceTable.Rows[i];
    EXPECT_EQ(row.VendorId, 0x8086);
    EXPECT_EQ(row.DeviceId, kExpected[i].device);
    EXPECT_EQ(row.SubsystemVendorId, 0xFFFF);
    EXPECT_EQ(row.SubsystemId, 0xFFFF);
    EXPECT_EQ(row.RevisionId, 0xFF);
    EXPECT_STREQ(row.BrandingString, kExpected[i].text);
  }
}

TEST(DeviceTableAudit, NoTableAboveModuleNine) { EXPECT_EQ(_NalGetModuleDeviceTable(10), nullptr); }

}  // namespace
