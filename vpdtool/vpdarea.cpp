#include "vpdtool/vpdarea.h"

#include <stdio.h>
#include <string.h>

#include "vpdtool/nvmdata.h"

namespace {

bool Overlaps(const NVM_WORD_RUN &run, uint32_t first, uint32_t last) { return run.First <= last && first <= run.Last; }

// "word 0x3F" or "words 0x181-0x183".
void WordsText(const NVM_WORD_RUN &run, char *text, size_t size) {
  if (run.First == run.Last)
    snprintf(text, size, "word 0x%02X", static_cast<unsigned>(run.First));
  else
    snprintf(text, size, "words 0x%02X-0x%02X", static_cast<unsigned>(run.First), static_cast<unsigned>(run.Last));
}

// Words a type gives a purpose beyond its header's last word. The E810 keeps
// words 0x48, 0x4D and 0x4E across every update and word 0x61 points to its
// factory settings; its module pointers and sizes (0x42-0x47) and the other
// words it names lie inside its header.
struct NAMED_WORDS {
  NIC_TYPE Type;
  uint16_t First;
  uint16_t Count;
  NVM_WORD_PURPOSE Purpose;
};

// clang-format off
constexpr NAMED_WORDS kNamedWords[] = {
    {NIC_TYPE_E810, 0x48, 1, NVM_WORDS_PRESERVED},
    {NIC_TYPE_E810, 0x4D, 2, NVM_WORDS_PRESERVED},
    {NIC_TYPE_E810, 0x61, 1, NVM_WORDS_FACTORY_SETTINGS_POINTER},
};
// clang-format on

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
    if (found == nullptr || run.Purpose < found->Purpose || (run.Purpose == found->Purpose && run.First < found->First))
      found = &run;
  }
  return found;
}

void DescribeAreaOverlap(uint32_t first, uint32_t words, const NVM_WORD_RUN *run, char *text, size_t size) {
  char where[48];
  WordsText(*run, where, sizeof(where));
  char what[96];
  switch (run->Purpose) {
    case NVM_WORDS_CHECKSUM:
      snprintf(what, sizeof(what), "the NVM's checksum %s", where);
      break;
    case NVM_WORDS_VPD_POINTER:
      snprintf(what, sizeof(what), "the NVM's VPD pointer %s", where);
      break;
    case NVM_WORDS_PFA_POINTER:
      snprintf(what, sizeof(what), "the NVM's PFA pointer %s", where);
      break;
    case NVM_WORDS_CAPABILITY_POINTER:
      snprintf(what, sizeof(what), "the VPD capability pointer %s", where);
      break;
    case NVM_WORDS_CAPABILITY:
      snprintf(what, sizeof(what), "the VPD capability %s", where);
      break;
    case NVM_WORDS_MAC_POINTER:
      snprintf(what, sizeof(what), "the MAC address pointer %s", where);
      break;
    case NVM_WORDS_FACTORY_SETTINGS_POINTER:
      snprintf(what, sizeof(what), "the factory-settings pointer %s", where);
      break;
    case NVM_WORDS_MAC:
      snprintf(what, sizeof(what), "the LAN%u MAC address %s", static_cast<unsigned>(run->Lan), where);
      break;
    case NVM_WORDS_PRESERVED:
      snprintf(what, sizeof(what), "the NVM's preserved %s", where);
      break;
    case NVM_WORDS_VERSION:
      snprintf(what, sizeof(what), "the NVM version %s", where);
      break;
    case NVM_WORDS_ETRACK:
      snprintf(what, sizeof(what), "the NVM's ETrack %s", where);
      break;
    case NVM_WORDS_HEADER:
      snprintf(what, sizeof(what), "the NVM's header %s", where);
      break;
  }
  snprintf(text, size, "VPD area 0x%04X-0x%04X overlaps %s.", static_cast<unsigned>(first),
           static_cast<unsigned>(first + words - 1), what);
}

void MapFixedWords(NVM_WORD_MAP *map, NIC_TYPE type) {
  ClearWordMap(map);
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  if (row == nullptr) return;
  NoteWords(map, 0, row->HeaderLastWord + 1, NVM_WORDS_HEADER);
  for (const NAMED_WORDS &named : kNamedWords)
    if (named.Type == type) NoteWords(map, named.First, named.Count, named.Purpose);
  NoteWords(map, NVM_CHECKSUM_WORD, 1, NVM_WORDS_CHECKSUM);
  NoteWords(map, NVM_VPD_POINTER_WORD, 1, NVM_WORDS_VPD_POINTER);
  NoteWords(map, row->Version.Version, 1, NVM_WORDS_VERSION);
  NoteWords(map, row->Version.EtrackHigh, 1, NVM_WORDS_ETRACK);
  NoteWords(map, row->Version.EtrackLow, 1, NVM_WORDS_ETRACK);
  // The TLV walk only moves forward: every TLV header it passed lies before
  // the VPD TLV's data or after its end, and so does the MAC block. The PFA
  // pointer word it started from is the word a VPD area can reach.
  if (row->AreaWay == VPD_AREA_TLV) NoteWords(map, row->AreaPointerWord, 1, NVM_WORDS_PFA_POINTER);
  if (row->CapabilityWay == VPD_CAPABILITY_POINTED)
    NoteWords(map, row->CapabilityWord, 1, NVM_WORDS_CAPABILITY_POINTER);
  if (row->CapabilityWay == VPD_CAPABILITY_FIXED) NoteWords(map, row->CapabilityWord, 1, NVM_WORDS_CAPABILITY);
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
