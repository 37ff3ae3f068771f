// The rule that keeps a VPD area off the words of another purpose, and the
// board's NIC set a success line names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vpdtool/boards.h"
#include "vpdtool/vpdarea.h"

namespace {

// An X550-like map: header 0x00-0x41 with its checksum, pointer and version
// words, the capability word 0x118, two ports' addresses after their LAN
// pointers.
NVM_WORD_MAP X550LikeMap() {
  NVM_WORD_MAP map;
  ClearWordMap(&map);
  NoteWords(&map, 0x00, 0x42, NVM_WORDS_HEADER);
  NoteWords(&map, 0x3F, 1, NVM_WORDS_CHECKSUM);
  NoteWords(&map, 0x2F, 1, NVM_WORDS_VPD_POINTER);
  NoteWords(&map, 0x18, 1, NVM_WORDS_VERSION);
  NoteWords(&map, 0x2E, 1, NVM_WORDS_ETRACK);
  NoteWords(&map, 0x2D, 1, NVM_WORDS_ETRACK);
  NoteWords(&map, 0x118, 1, NVM_WORDS_CAPABILITY);
  NoteWords(&map, 0x09, 1, NVM_WORDS_MAC_POINTER);
  NoteWords(&map, 0x181, 3, NVM_WORDS_MAC, 1);
  NoteWords(&map, 0x189, 3, NVM_WORDS_MAC, 2);
  return map;
}

struct AreaCase {
  uint32_t first;
  std::string said;  // empty: no overlap
};

// The word named is the first by purpose (the checksum before the pointer,
// the header last), then the lowest; an area touching a run by one word at
// either end overlaps it, one beside it does not.
TEST(VpdAreaOverlapRule, NamesTheFirstWordByPurposeThenPlace) {
  const NVM_WORD_MAP map = X550LikeMap();
  // clang-format off
  const AreaCase cases[] = {
      {0x0010, "VPD area 0x0010-0x0070 overlaps the NVM's checksum word 0x3F."},
      {0x0000, "VPD area 0x0000-0x0060 overlaps the NVM's checksum word 0x3F."},
      {0x0040, "VPD area 0x0040-0x00A0 overlaps the NVM's header words 0x00-0x41."},
      {0x0042, ""},
      {0x00B8, "VPD area 0x00B8-0x0118 overlaps the VPD capability word 0x118."},
      {0x0119, ""},
      {0x017F, "VPD area 0x017F-0x01DF overlaps the LAN1 MAC address words 0x181-0x183."},
      {0x0183, "VPD area 0x0183-0x01E3 overlaps the LAN1 MAC address words 0x181-0x183."},
      {0x0184, "VPD area 0x0184-0x01E4 overlaps the LAN2 MAC address words 0x189-0x18B."},
      {0x018C, ""},
      {0x0001, "VPD area 0x0001-0x0061 overlaps the NVM's checksum word 0x3F."},
  };
  // clang-format on
  for (const AreaCase &c : cases) {
    const NVM_WORD_RUN *run = FindAreaOverlap(&map, c.first, 0x61);
    std::string said;
    if (run != nullptr) {
      char text[160];
      DescribeAreaOverlap(c.first, 0x61, run, text, sizeof(text));
      said = text;
    }
    EXPECT_EQ(said, c.said) << std::hex << c.first;
  }
}

TEST(VpdAreaOverlapRule, EveryPurposeIsNamed) {
  struct Named {
    NVM_WORD_RUN run;
    std::string said;
    // clang-format off
  } cases[] = {
      {{0x40, 0x40, NVM_WORDS_PFA_POINTER, 0}, "the NVM's PFA pointer word 0x40"},
      {{0x08, 0x08, NVM_WORDS_CAPABILITY_POINTER, 0}, "the VPD capability pointer word 0x08"},
      {{0x48, 0x48, NVM_WORDS_MAC_POINTER, 0}, "the MAC address pointer word 0x48"},
      {{0x2F, 0x2F, NVM_WORDS_VPD_POINTER, 0}, "the NVM's VPD pointer word 0x2F"},
      {{0x18, 0x18, NVM_WORDS_VERSION, 0}, "the NVM version word 0x18"},
      {{0x2D, 0x2D, NVM_WORDS_ETRACK, 0}, "the NVM's ETrack word 0x2D"},
      {{0x36B, 0x36D, NVM_WORDS_MAC, 4}, "the LAN4 MAC address words 0x36B-0x36D"},
      {{0x61, 0x61, NVM_WORDS_FACTORY_SETTINGS_POINTER, 0}, "the factory-settings pointer word 0x61"},
      {{0x4D, 0x4E, NVM_WORDS_PRESERVED, 0}, "the NVM's preserved words 0x4D-0x4E"},
  };
  // clang-format on
  for (const Named &c : cases) {
    char text[160];
    DescribeAreaOverlap(0x0033, 0x61, &c.run, text, sizeof(text));
    EXPECT_EQ(std::string(text), "VPD area 0x0033-0x0093 overlaps " + c.said + ".");
  }
}

// Every E810 word of 0x00-0x61 with a purpose is kept off the area, each
// named (module pointers and sizes lie in the header); the words between
// them are free.
TEST(VpdAreaOverlapRule, TheE810FixedWordsAreNamed) {
  NVM_WORD_MAP map;
  MapFixedWords(&map, NIC_TYPE_E810);
  const struct {
    uint32_t word;
    std::string said;  // empty: no overlap
    // clang-format off
  } cases[] = {
      {0x42, "the NVM's header words 0x00-0x47"}, {0x47, "the NVM's header words 0x00-0x47"},
      {0x48, "the NVM's preserved word 0x48"},    {0x49, ""},
      {0x4C, ""},                                 {0x4D, "the NVM's preserved words 0x4D-0x4E"},
      {0x4E, "the NVM's preserved words 0x4D-0x4E"}, {0x4F, ""},
      {0x60, ""},                                 {0x61, "the factory-settings pointer word 0x61"},
      {0x62, ""},
  };
  // clang-format on
  for (const auto &c : cases) {
    const NVM_WORD_RUN *run = FindAreaOverlap(&map, c.word, 1);
    std::string said;
    if (run != nullptr) {
      char text[160];
      DescribeAreaOverlap(c.word, 1, run, text, sizeof(text));
      said = text;
    }
    char area[48];
    std::snprintf(area, sizeof(area), "VPD area 0x%04X-0x%04X overlaps ", c.word, c.word);
    EXPECT_EQ(said, c.said.empty() ? "" : area + c.said + ".") << std::hex << c.word;
  }
}

// The same run noted twice is kept once; the map never loses a noted word.
TEST(VpdAreaOverlapRule, AFullMapKeepsEveryWord) {
  NVM_WORD_MAP map;
  ClearWordMap(&map);
  NoteWords(&map, 0x3F, 1, NVM_WORDS_CHECKSUM);
  NoteWords(&map, 0x3F, 1, NVM_WORDS_CHECKSUM);
  EXPECT_EQ(map.Count, 1u);
  for (uint32_t i = 0; i < NVM_WORD_MAP_RUNS + 4; i++) NoteWords(&map, 0x1000 + 0x10 * i, 1, NVM_WORDS_MAC, 1);
  EXPECT_EQ(map.Count, NVM_WORD_MAP_RUNS);
  EXPECT_NE(FindAreaOverlap(&map, 0x1000 + 0x10 * (NVM_WORD_MAP_RUNS + 3), 1), nullptr);
}

NIC_PORT_SET Set(std::vector<uint16_t> nics) {
  NIC_PORT_SET set = {};
  for (uint16_t nic : nics) set.Nics[set.Count++] = nic;
  return set;
}

TEST(BoardNics, TakeInTheSecondControllersInListOrderAtMostFour) {
  struct Case {
    std::vector<uint16_t> own, other, board;
    // clang-format off
  } cases[] = {
      {{11, 12}, {13, 14}, {11, 12, 13, 14}},
      {{3, 4}, {1, 2}, {1, 2, 3, 4}},
      {{1, 2}, {2, 3}, {1, 2, 3}},
      {{1, 2, 3}, {4, 5}, {1, 2, 3, 4}},
      {{5, 6, 7}, {1, 2}, {1, 2, 5, 6}},
      {{1, 2}, {}, {1, 2}},
  };
  // clang-format on
  for (const Case &c : cases) {
    NIC_PORT_SET board = Set(c.own);
    AddBoardNics(&board, Set(c.other));
    EXPECT_EQ(std::vector<uint16_t>(board.Nics, board.Nics + board.Count), c.board);
  }
}

}  // namespace
