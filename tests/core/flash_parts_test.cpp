// The flash part table and what identification makes of the IDs a part
// answers with.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "src/flash/nalflash.h"

namespace {

// Lookups go by ID, so a duplicate would make one of two rows unreachable. A new part has to raise
// the count here, and the check on index 66 pins the last row.
TEST(FlashPartTable, SixtySevenRowsWithUniqueIdsAndTheGenericRowFirst) {
  std::set<uint16_t> ids;
  for (uint32_t i = 0; i < NAL_FLASH_PART_COUNT; i++) {
    const NAL_FLASH_PART &row = NalFlashPartTable[i];
    // `insert` reports false in `second` when the ID is already in the set, so the failure names
    // the duplicate.
    EXPECT_TRUE(ids.insert(row.FlashId).second) << std::hex << row.FlashId;
    ASSERT_NE(row.Name, nullptr);
    EXPECT_LE(row.Kind, 2u);
    EXPECT_EQ(row.Reserved0, 0);
    EXPECT_EQ(row.Reserved1, 0);
  }
  EXPECT_EQ(ids.size(), 67u);
  EXPECT_EQ(NalFlashPartTable[0].FlashId, 0xFDFD);
  EXPECT_STREQ(NalFlashPartTable[0].Name, "Generic JEDEC Flash");
  EXPECT_EQ(NalFlashPartTable[66].FlashId, 0xC840);
}

// Filled by position in kRows. Neighbouring fields share a type, so swapping two of them here or
// in a row still compiles and shows up only as failed comparisons.
struct RowCase {
  uint16_t id;
  const char *name;
  uint32_t size, smallErase, largeErase, kind;
  uint8_t chip, sector, block, read, program, writeEnable, writeStatusEnable, unprotect;
};

// A sample of rows, field for field, across the kinds and opcode sets.
// clang-format off
const RowCase kRows[] = {
    {0xFDFD, "Generic JEDEC Flash", 0, 0x1000, 0x10000, 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x06, 0x00, 1},
    {0x1F66, "Atmel 25FS Family", 0, 0x1000, 0, 0, 0xC7, 0xD7, 0x00, 0x03, 0x02, 0x06, 0x00, 0},
    {0x1F27, "Atmel 45DB321", 0x10000, 0, 0x8000, 0, 0xC7, 0x50, 0x81, 0x03, 0x82, 0x06, 0x00, 0},
    {0x9D7B, "PMC 25LV512", 0x10000, 0x1000, 0x8000, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x06, 0x00, 0},
    {0xC224, "MX 25L1633E", 0x200000, 0x100, 0x10000, 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x06, 0x00, 1},
    {0x2040, "Numonyx M45PE Family", 0, 0x100, 0x10000, 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x06, 0x00, 0},
    {0x0120, "Spansion S25FL128S", 0x1000000, 0x100, 0x10000, 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x06, 0x00, 0},
    {0xBF41, "SST 25VF016B", 0x200000, 0x1000, 0x1000A, 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x06, 0x50, 1},
    {0xBF80, "SST 25VF080", 0x100000, 0x1000, 0x8000, 1, 0x60, 0x20, 0x52, 0x00, 0xAF, 0x06, 0x50, 1},
    {0xBF86, "Protected SST Flash", 0, 0x1000, 0x8000, 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x06, 0x50, 1},
    {0x1C30, "EON EN25Q  Family", 0, 0x1000, 0x10000, 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x06, 0x00, 1},
    {0xFAFA, "Protected Flash", 0, 0x1000, 0, 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x00, 0x00, 0},
    {0xFEFE, "40G Protected Flash", 0, 0x1000, 0, 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x00, 0x00, 0},
    {0xC840, "GigaDevice GD25Q127C", 0x1000000, 0x1000, 0x10000, 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x06, 0x00, 1},
};
// clang-format on

TEST(FlashPartTable, RowsFieldForField) {
  for (const RowCase &c : kRows) {
    // A copy, because the lookup takes the ID by pointer and overwrites it when there is no match.
    // The check on `id` below shows that a match leaves it alone.
    uint16_t id = c.id;
    const NAL_FLASH_PART *row = nullptr;
    // ASSERT and not EXPECT: on a miss the row would be the generic one, and the field checks that
    // follow would only add misleading failures.
    ASSERT_TRUE(_NalFindFlashPartById(&id, &row)) << std::hex << c.id;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(id, c.id);
    EXPECT_STREQ(row->Name, c.name);
    EXPECT_EQ(row->Size, c.size) << c.name;
    EXPECT_EQ(row->SmallEraseSize, c.smallErase) << c.name;
    EXPECT_EQ(row->LargeEraseSize, c.largeErase) << c.name;
    EXPECT_EQ(row->Kind, c.kind) << c.name;
    EXPECT_EQ(row->ChipEraseOpcode, c.chip) << c.name;
    EXPECT_EQ(row->SectorEraseOpcode, c.sector) << c.name;
    EXPECT_EQ(row->BlockEraseOpcode, c.block) << c.name;
    EXPECT_EQ(row->ReadOpcode, c.read) << c.name;
    EXPECT_EQ(row->ProgramOpcode, c.program) << c.name;
    EXPECT_EQ(row->WriteEnableOpcode, c.writeEnable) << c.name;
    EXPECT_EQ(row->WriteStatusEnableOpcode, c.writeStatusEnable) << c.name;
    EXPECT_EQ(row->Unprotect, c.unprotect) << c.name;
  }
}

// A miss still gives the caller a usable row and rewrites the ID to match it, so the return value
// is what tells a miss from a hit.
TEST(FlashPartTable, UnknownIdFallsBackToTheGenericRow) {
  uint16_t id = 0x1234;
  const NAL_FLASH_PART *row = nullptr;
  EXPECT_FALSE(_NalFindFlashPartById(&id, &row));
  EXPECT_EQ(id, 0xFDFD);
  // Compares addresses: the lookup hands out the table's own row and not a copy.
  EXPECT_EQ(row, &NalFlashPartTable[0]);
  // The generic ID itself is a row of the table.
  id = 0xFDFD;
  // Row and ID are the same as after the miss above, but this time the result is true.
  EXPECT_TRUE(_NalFindFlashPartById(&id, &row));
}

// The first two bytes of an answer join into the ID, so 0xEF and 0x40 look up 0xEF40. The third is
// usually a power of two: 0x18 gives 1 << 0x18 = 0x1000000 bytes.
struct JedecCase {
  uint8_t m, d, c;
  bool found;
  // The ID of the row finally chosen, which may differ from the bytes read: 20 20 11 starts from
  // 0x2020 and ends at 0x20FD.
  uint16_t id;
  uint32_t size;
};

// clang-format off
const JedecCase kJedec[] = {
    {0x20, 0x20, 0x11, true, 0x20FD, 0x20000},     // family row refined by capacity
    {0x20, 0x20, 0x10, true, 0x20FC, 0x10000},
    {0x20, 0x20, 0x14, true, 0x20FE, 1u << 0x14},  // refined row has no size: from capacity
    {0x20, 0x20, 0x18, true, 0x2020, 1u << 0x18},  // capacity outside the refinements
    {0x1F, 0x66, 0x04, true, 0x1F66, 0x04u << 17}, // manufacturer 0x1F sizes in 128 KiB
    {0xEF, 0x40, 0x18, true, 0xEF40, 0x1000000},
    {0x20, 0x80, 0x15, true, 0x20FB, 0x200000},
    {0x20, 0x80, 0x14, true, 0x2080, 1u << 0x14},
    {0xC2, 0x20, 0x16, true, 0xC220, 0x400000},
    {0xC2, 0x24, 0x15, true, 0xC224, 0x200000},    // the row's own size wins
    {0xEF, 0x40, 0x20, true, 0xEF40, 0},           // a shift of 32 or more names no size
    {0xEF, 0x40, 0xFF, true, 0xEF40, 0},
    {0xBF, 0x25, 0x41, false, 0xFDFD, 0},
    {0xFF, 0xFF, 0xFF, false, 0xFDFD, 0},          // no chip
};
// clang-format on

TEST(FlashIdentification, JedecAnswers) {
  for (const JedecCase &c : kJedec) {
    const NAL_FLASH_PART *row = nullptr;
    // A value that no case expects, so the cases with size 0 pass only if the call really writes
    // the 0, also when no part is found.
    uint32_t size = 0xDEAD;
    EXPECT_EQ(_NalResolveJedecId(c.m, c.d, c.c, &row, &size), c.found)
        << std::hex << int(c.m) << " " << int(c.d) << " " << int(c.c);
    // Has to hold for unknown parts too, as they get the generic row. The next check dereferences
    // it.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FlashId, c.id) << std::hex << int(c.m) << " " << int(c.d) << " " << int(c.c);
    EXPECT_EQ(size, c.size) << std::hex << int(c.m) << " " << int(c.d) << " " << int(c.c);
  }
}

// These sizes are tied to whole IDs and need not be powers of two, as 0xFA0000 shows. An unknown
// ID gives 0.
TEST(FlashIdentification, ParallelSizes) {
  EXPECT_EQ(_NalGetParallelFlashSize(0xEF70), 0xFA0000u);
  EXPECT_EQ(_NalGetParallelFlashSize(0x1FDC), 0x8000u);
  EXPECT_EQ(_NalGetParallelFlashSize(0xBFD6), 0x40000u);
  EXPECT_EQ(_NalGetParallelFlashSize(0x1F13), 0x80000u);
  EXPECT_EQ(_NalGetParallelFlashSize(0x1234), 0u);
}

TEST(FlashIdentification, StoreRefusesMissingArguments) {
  NAL_ADAPTER_STRUCTURE adapter;
  // Clears `Identified`, so the last check can tell that neither refused call has set it.
  std::memset(&adapter, 0, sizeof(adapter));
  EXPECT_EQ(_NalStoreFlashInfo(&adapter, nullptr, 0x1000), 1u);
  EXPECT_EQ(_NalStoreFlashInfo(nullptr, &NalFlashPartTable[1], 0x1000), 1u);
  EXPECT_EQ(adapter.FlashInfo.Identified, 0);
}

// The row found for 0xEF40 has size 0, so the caller's 0x1000000 has to end up in both
// DetectedSize and the adapter's copy of the part.
TEST(FlashIdentification, StoreCopiesThePartWithTheDetectedSize) {
  NAL_ADAPTER_STRUCTURE adapter;
  std::memset(&adapter, 0, sizeof(adapter));
  uint16_t id = 0xEF40;
  const NAL_FLASH_PART *row = nullptr;
  ASSERT_TRUE(_NalFindFlashPartById(&id, &row));
  EXPECT_EQ(_NalStoreFlashInfo(&adapter, row, 0x1000000), 0u);
  EXPECT_EQ(adapter.FlashInfo.Identified, 1);
  EXPECT_EQ(adapter.FlashInfo.FlashId, 0xEF40);
  EXPECT_EQ(adapter.FlashInfo.DetectedSize, 0x1000000u);
  EXPECT_EQ(adapter.FlashInfo.Part.Size, 0x1000000u);
  EXPECT_STREQ(adapter.FlashInfo.Part.Name, "Winbond W25Q Family");
  // Later lookups share this row. If the size were written into it, another adapter would inherit
  // the capacity of this one's chip.
  EXPECT_EQ(row->Size, 0u) << "the table row itself is left alone";
}

}  // namespace
