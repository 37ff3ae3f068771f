// The NVM words that hold something other than the VPD image, and the rule
// that keeps a VPD area off them. The area's place comes from the NVM itself
// on some families (a pointer word, a TLV chain), so a corrupt or crafted NVM
// could aim the area at its own checksum, a pointer, a port's address or the
// capability word: the tool writes no area that overlaps one of the words an
// action reads or keeps for another purpose.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/base/naltypes.h"
#include "vpdtool/vpdtool.h"

// What a run of words is for, in the order an overlap names them: the words
// that keep the NVM whole and findable first.
enum NVM_WORD_PURPOSE : uint8_t {
  NVM_WORDS_CHECKSUM,
  NVM_WORDS_VPD_POINTER,
  NVM_WORDS_PFA_POINTER,
  NVM_WORDS_CAPABILITY_POINTER,
  NVM_WORDS_CAPABILITY,
  NVM_WORDS_MAC_POINTER,
  NVM_WORDS_FACTORY_SETTINGS_POINTER,
  NVM_WORDS_MAC,
  NVM_WORDS_PRESERVED,
  NVM_WORDS_VERSION,
  NVM_WORDS_ETRACK,
  NVM_WORDS_HEADER,
};

typedef struct {
  uint32_t First;
  uint32_t Last;
  NVM_WORD_PURPOSE Purpose;
  uint16_t Lan;  // NVM_WORDS_MAC: the LAN whose address the words hold
} NVM_WORD_RUN;

// An action notes at most: the checksum, pointer and header words, three
// version words, the PFA pointer, the capability word and its pointer, three
// MAC pointer words and four addresses, and a type's own named words after
// its header (three runs at most); equal runs are kept once.
constexpr uint32_t NVM_WORD_MAP_RUNS = 27;
typedef struct {
  uint32_t Count;
  NVM_WORD_RUN Runs[NVM_WORD_MAP_RUNS];
} NVM_WORD_MAP;

void ClearWordMap(NVM_WORD_MAP *map);
// Notes `count` words from `first` as kept for `purpose`; a run the map holds
// already is not noted twice.
void NoteWords(NVM_WORD_MAP *map, uint32_t first, uint32_t count, NVM_WORD_PURPOSE purpose, uint16_t lan = 0);

// The run of the map that the area of `words` words from `first` overlaps,
// the first by purpose and then by place; NULL when it overlaps none.
const NVM_WORD_RUN *FindAreaOverlap(const NVM_WORD_MAP *map, uint32_t first, uint32_t words);

// "VPD area 0x0010-0x0070 overlaps the NVM's checksum word 0x3F."
void DescribeAreaOverlap(uint32_t first, uint32_t words, const NVM_WORD_RUN *run, char *text, size_t size);

// A fresh map of the words every NVM of `type` holds at fixed places: its
// header, the checksum and VPD pointer words, the version words, the E810's
// PFA pointer and the words it keeps after its header (preserved words, the
// factory-settings pointer), and the capability word where its place is fixed
// (X550, I210). Reads nothing.
void MapFixedWords(NVM_WORD_MAP *map, NIC_TYPE type);

// Adds to the map what only reads find: the X710 family's capability word
// (where word 0x08 points) and the pointer and address words the type's
// reader reads for `portCount` ports (`macBlock`: the E810's MAC block, as
// the TLV walk found it). For the actions that read no NIC data themselves
// (a clear, a dump): a write notes what its own reads went through instead.
// A word that cannot be read leaves what it would name out of the map.
void MapReadWords(NVM_WORD_MAP *map, NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint16_t portCount, uint16_t macBlock,
                  uint16_t macBlockWords);
