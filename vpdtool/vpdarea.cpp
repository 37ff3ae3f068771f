#include "vpdtool/vpdarea.h"

#include <stdio.h>
#include <string.h>

#include "vpdtool/nvmdata.h"

namespace {

// The last word of each type's fixed header, by NIC type: the control,
// pointer, version and checksum words every NVM of the type holds at the same
// place (the 10-gigabit X550's checksum covers words 0x00-0x41 directly; the
// X710 family's header reaches its module pointers and the MAC chain pointer
// 0x48, the E810's its module pointers 0x42-0x47).
constexpr uint32_t HeaderLastWord[] = {
    0,     // NIC_TYPE_NONE
    0x3F,  // NIC_TYPE_X540
    0x3F,  // NIC_TYPE_I350
    0x48,  // NIC_TYPE_X710
    0x48,  // NIC_TYPE_XXV710
    0x41,  // NIC_TYPE_X550
    0x3F,  // NIC_TYPE_82599
    0x3F,  // NIC_TYPE_I210
    0x47,  // NIC_TYPE_E810
};
static_assert(sizeof(HeaderLastWord) / sizeof(HeaderLastWord[0]) == NIC_TYPE_E810 + 1, "one header per NIC type");

bool Overlaps(const NVM_WORD_RUN &run, uint32_t first, uint32_t last) { return run.First <= last && first <= run.Last; }

// "word 0x3F" or "words 0x181-0x183".
void WordsText(const NVM_WORD_RUN &run, char *text, size_t size) {
  if (run.First == run.Last)
    snprintf(text, size, "word 0x%02X", static_cast<unsigned>(run.First));
  else
    snprintf(text, size, "words 0x%02X-0x%02X", static_cast<unsigned>(run.First), static_cast<unsigned>(run.Last));
}

}  // namespace

void ClearWordMap(NVM_WORD_MAP *map) { memset(map, 0, sizeof(*map)); }

void NoteWords(NVM_WORD_MAP *map, uint32_t first, uint32_t count, NVM_WORD_PURPOSE purpose, uint16_t lan) {
  if (count == 0) return;
  const NVM_WORD_RUN run = {first, first + count - 1, purpose, lan};
  for (uint32_t i = 0; i < map->Count; i++) {
    const NVM_WORD_RUN &kept = map->Runs[i];
    if (kept.First == run.First && kept.Last == run.Last && kept.Purpose == run.Purpose && kept.Lan == run.Lan) return;
  }
  // The notes an action makes are bounded (see NVM_WORD_MAP_RUNS); a map
  // that is full keeps its last slot for the widest of what follows, so that
  // no noted word is ever left out.
  if (map->Count < NVM_WORD_MAP_RUNS) {
    map->Runs[map->Count++] = run;
    return;
  }
  NVM_WORD_RUN &last = map->Runs[NVM_WORD_MAP_RUNS - 1];
  if (run.First < last.First) last.First = run.First;
  if (run.Last > last.Last) last.Last = run.Last;
}

const NVM_WORD_RUN *FindAreaOverlap(const NVM_WORD_MAP *map, uint32_t first, uint32_t words) {
  if (words == 0) return nullptr;
  const uint32_t last = first + words - 1;
  const NVM_WORD_RUN *found = nullptr;
  for (uint32_t i = 0; i < map->Count; i++) {
    const NVM_WORD_RUN &run = map->Runs[i];
    if (!Overlaps(run, first, last)) continue;
    if (found == nullptr || run.Purpose < found->Purpose ||
        (run.Purpose == found->Purpose && run.First < found->First))
      found = &run;
  }
  return found;
}

void DescribeAreaOverlap(uint32_t first, uint32_t words, const NVM_WORD_RUN *run, char *text, size_t size) {
  char where[48];
  WordsText(*run, where, sizeof(where));
  char what[96];
  switch (run->Purpose) {
    case NVM_WORDS_CHECKSUM: snprintf(what, sizeof(what), "the NVM's checksum %s", where); break;
    case NVM_WORDS_VPD_POINTER: snprintf(what, sizeof(what), "the NVM's VPD pointer %s", where); break;
    case NVM_WORDS_PFA_POINTER: snprintf(what, sizeof(what), "the NVM's PFA pointer %s", where); break;
    case NVM_WORDS_CAPABILITY_POINTER: snprintf(what, sizeof(what), "the VPD capability pointer %s", where); break;
    case NVM_WORDS_CAPABILITY: snprintf(what, sizeof(what), "the VPD capability %s", where); break;
    case NVM_WORDS_MAC_POINTER: snprintf(what, sizeof(what), "the MAC address pointer %s", where); break;
    case NVM_WORDS_MAC:
      snprintf(what, sizeof(what), "the LAN%u MAC address %s", static_cast<unsigned>(run->Lan), where);
      break;
    case NVM_WORDS_VERSION: snprintf(what, sizeof(what), "the NVM version %s", where); break;
    case NVM_WORDS_ETRACK: snprintf(what, sizeof(what), "the NVM's ETrack %s", where); break;
    case NVM_WORDS_HEADER: snprintf(what, sizeof(what), "the NVM's header %s", where); break;
  }
  snprintf(text, size, "VPD area 0x%04X-0x%04X overlaps %s.", static_cast<unsigned>(first),
           static_cast<unsigned>(first + words - 1), what);
}

void MapFixedWords(NVM_WORD_MAP *map, NIC_TYPE type) {
  ClearWordMap(map);
  if (type == NIC_TYPE_NONE || type > NIC_TYPE_E810) return;
  NoteWords(map, 0, HeaderLastWord[type] + 1, NVM_WORDS_HEADER);
  NoteWords(map, NVM_CHECKSUM_WORD, 1, NVM_WORDS_CHECKSUM);
  NoteWords(map, NVM_VPD_POINTER_WORD, 1, NVM_WORDS_VPD_POINTER);
  const NVM_VERSION_WORDS version = NvmVersionWordsOf(type);
  NoteWords(map, version.Version, 1, NVM_WORDS_VERSION);
  NoteWords(map, version.EtrackHigh, 1, NVM_WORDS_ETRACK);
  NoteWords(map, version.EtrackLow, 1, NVM_WORDS_ETRACK);
  // The TLV walk only moves forward: every TLV header it passed lies before
  // the VPD TLV's data or after its end, and so does the MAC block. The PFA
  // pointer word it started from is the word a VPD area can reach.
  if (type == NIC_TYPE_E810) NoteWords(map, E810_PFA_POINTER_WORD, 1, NVM_WORDS_PFA_POINTER);
  if (type == NIC_TYPE_X710 || type == NIC_TYPE_XXV710)
    NoteWords(map, X710_CAPABILITY_POINTER_WORD, 1, NVM_WORDS_CAPABILITY_POINTER);
  uint32_t word = 0, bit = 0;
  if (FixedVpdCapability(type, &word, &bit)) NoteWords(map, word, 1, NVM_WORDS_CAPABILITY);
}

void MapReadWords(NVM_WORD_MAP *map, NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint16_t portCount, uint16_t macBlock,
                  uint16_t macBlockWords) {
  uint32_t word = 0, bit = 0;
  NAL_STATUS status = NAL_SUCCESS;
  if (LocateVpdCapability(handle, type, &word, &bit, &status)) NoteWords(map, word, 1, NVM_WORDS_CAPABILITY);

  // The addresses' places, as the type's reader finds them (no version text:
  // its words are noted above, and a failed read of them is the write's to
  // report).
  MAC_SLOTS scratch;
  memset(scratch, 0, sizeof(scratch));
  RecordNvmReadsInto(map);
  ReadNicDataOfType(handle, type, portCount, macBlock, macBlockWords, nullptr, scratch);
  RecordNvmReadsInto(nullptr);
  TakeMacReadFailure();
}
