// The action driver. A wrong word in NVM bricks a board, so every phase
// writes only inside the VPD area it found (plus the VPD pointer word, the
// capability bit and the checksum), writes nothing until every value the
// image carries (version words, every port's MAC address) was read, writes
// the VPD area and reads it back before the pointer word, reads every word
// of the phase back once more before the checksum update, and never reports
// a failure as success. A phase that fails before the checksum update puts
// back every word it changed, from what it read before writing: an EEPROM
// then holds what it held, a shadow RAM equals its committed copy again.
// Once the update was issued, the outcome is what the committed copy of the
// phase's words holds (ConcludeCommit). A run fails (exit code 1) exactly
// when a phase ends with its failure message instead of its success line;
// warnings on the way (the capability bit, a DAT file) are printed and the
// phase goes on.
#include "vpdtool/actions.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/device_i.h"
#include "src/base/nalstatus.h"

#include "vpdtool/boards.h"
#include "vpdtool/nictypes.h"
#include "vpdtool/nvmdata.h"
#include "vpdtool/vpdarea.h"
#include "vpdtool/vpdfiles.h"
#include "vpdtool/vpdimage.h"

namespace {

constexpr uint16_t CLEARED_WORD = 0xFFFF;

// The words of a phase as one copy of the NVM holds them: the VPD area, the
// pointer word, the capability word (when the phase tried to set its bit)
// and the checksum word.
struct ActionWords {
  uint16_t Area[VPD_IMAGE_WORDS];
  uint16_t Pointer;
  uint16_t Capability;
  uint16_t Checksum;
};

struct ActionRun {
  const VPD_ADAPTER_ACCESS *Access;
  CUDL_ADAPTER_NODE *List;
  uint32_t NicCount;
  uint16_t Nic;
  NIC_TYPE Type;
  const NIC_TYPE_ROW *Row;  // NULL for a type without one: nothing is found
  CUDL_ADAPTER *Adapter;
  NAL_ADAPTER_HANDLE Handle;
  // The selected controller's ports; on a board of two controllers its
  // count becomes the image's four LANs.
  NIC_PORT_SET Ports;
  // The board's own NICs, which a success line names: the selected
  // controller's ports and, on a board of two controllers, the other's.
  NIC_PORT_SET Board;
  // The NIC whose NVM gave each MAC slot (0: a file gave it).
  uint32_t SlotNic[VPD_MAX_PORTS];
  // Every word of the NVM the action keeps off the VPD area; PlacesRead once
  // the words only reads find are in it.
  NVM_WORD_MAP WordsInUse;
  bool PlacesRead;
  uint32_t VpdOffset;
  uint16_t MacBlock;
  uint16_t MacBlockWords;
  uint16_t BoardId;
  bool Dual;
  bool Import;
  VPD_VALUE_RECORD Values;
  uint8_t Image[VPD_BUFFER_SIZE];
  uint16_t Words[VPD_BUFFER_SIZE / 2];
  MAC_SLOTS Slots;
  char Version[NVM_VERSION_TEXT_SIZE];
  // Where the capability bit lives, found with the NVM data before any word
  // is written (not located: the type has none, or its pointer could not be
  // read, CapabilityStatus saying why).
  bool CapabilityLocated;
  uint32_t CapabilityAt;
  uint32_t CapabilityBit;
  NAL_STATUS CapabilityStatus;
  // The capability word whose bit the write tried to set (its write may
  // have changed the word even when it answered a failure), and whether the
  // bit was read back set.
  uint32_t CapabilityWord;
  uint16_t CapabilityMask;
  bool CapabilityTried;
  bool CapabilityWritten;
  // The first failed write the phase went on after (a pointer word that held
  // its value already, a capability bit): the cause, should the words it
  // wrote before turn out to be set back.
  NAL_STATUS PassedFailure;
  // The phase's words: as the NVM held them before it wrote (what a failure
  // puts back), as the phase means to leave them (the checksum aside, which
  // the family computes), and as the committed copy holds them.
  ActionWords Before;
  ActionWords After;
  ActionWords Committed;
  bool Complete;
};

// An address of the port set that no NVM delivered: its LAN number and the
// NIC whose NVM should have held it; or a write refused before any word
// (a DAT file that gave no address, an address no port can have, a second
// controller that is not the board's, a VPD area over words of another
// purpose), its message printed.
struct MissingMac {
  uint16_t Lan;
  uint32_t Nic;
  bool Refused;
};

void PrintStatus(const char *format, NAL_STATUS status) {
  NAL_STATUS_TEXT_BUFFER buffer;
  printf(format, NalGetStatusText(status, &buffer));
}

// Image byte 2k goes to the low byte of NVM word offset+k, byte 2k+1 to its high byte.
void ImageToWords(ActionRun *run) {
  for (size_t k = 0; k < VPD_BUFFER_SIZE / 2; k++)
    run->Words[k] = static_cast<uint16_t>(run->Image[2 * k] | (run->Image[2 * k + 1] << 8));
}

void WordsToImage(ActionRun *run) {
  for (size_t k = 0; k < VPD_IMAGE_WORDS; k++) {
    run->Image[2 * k] = static_cast<uint8_t>(run->Words[k] & 0xFF);
    run->Image[2 * k + 1] = static_cast<uint8_t>(run->Words[k] >> 8);
  }
}

bool PortSetHolds(const NIC_PORT_SET &ports, uint32_t nic) {
  for (uint16_t i = 0; i < ports.Count; i++)
    if (ports.Nics[i] == nic) return true;
  return false;
}

// Opens NIC `nic` as the board's second controller. One of the selected
// controller's own ports (reopening it would close the handle the action
// works with) gives none.
NAL_ADAPTER_HANDLE OpenSecondController(ActionRun *run, uint32_t nic, NAL_STATUS *status) {
  *status = NAL_INVALID_ADAPTER_HANDLE;
  if (nic == 0 || nic > run->NicCount || PortSetHolds(run->Ports, nic)) return 0;
  CUDL_ADAPTER *adapter = CudlGetAdapterFromList(run->List, nic - 1);
  if (adapter == nullptr) return 0;
  NAL_ADAPTER_HANDLE handle = run->Access->Open(adapter, status);
  if (*status == NAL_SUCCESS && handle == 0) *status = NAL_INVALID_ADAPTER_HANDLE;
  return handle;
}

// The words of the selected NVM the VPD area overlaps, said; false when it
// overlaps none.
bool SayOverlap(const ActionRun &run) {
  const NVM_WORD_RUN *overlap = FindAreaOverlap(&run.WordsInUse, run.VpdOffset, VPD_IMAGE_WORDS);
  if (overlap == nullptr) return false;
  char text[160];
  DescribeAreaOverlap(run.VpdOffset, VPD_IMAGE_WORDS, overlap, text, sizeof(text));
  printf("%s\n", text);
  return true;
}

// A function of NIC `nic`'s controller that the list could not read, said;
// false when the list holds all of them. Its port would be missing from the
// port set, and the VPD would count one port less than the board has.
bool SayUnreadFunction(CUDL_ADAPTER_NODE *list, uint32_t nic) {
  NAL_DEVICE_LOCATION location;
  NAL_STATUS status = NAL_SUCCESS;
  if (!FindUnreadFunction(list, nic, &location, &status)) return false;
  NAL_STATUS_TEXT_BUFFER text;
  if (location.Signature == 0) {
    printf("Error: %u PCI functions could not be read; NIC%u's controller may have lost one. -Error : %s\n",
           static_cast<unsigned>(CudlGetUnreadFunctionCount()), static_cast<unsigned>(nic),
           NalGetStatusText(status, &text));
    return true;
  }
  const uint32_t address = location.Address;
  printf("Error: PCI function %04X:%02X:%02X.%X of NIC%u's controller could not be read. -Error : %s\n",
         static_cast<unsigned>(NalLocationSegment(address)), static_cast<unsigned>(NalLocationBus(address)),
         static_cast<unsigned>(NalLocationDevice(address)), static_cast<unsigned>(NalLocationFunction(address)),
         static_cast<unsigned>(nic), NalGetStatusText(status, &text));
  return true;
}

// Boards whose third and fourth LAN addresses are kept in files. False when
// a DAT file does not give its address: the write must not invent one.
bool ReadMacsFromFiles(ActionRun *run) {
  if (run->Import) {
    // A LAN line the import cannot take stops the write as a DAT file does:
    // LAN3 and LAN4 have no address in the NVM to fall back on, and an
    // address of zeros is one no port can have.
    if (!ImportLanMacs(VPD_INFO_FILE, run->Slots)) {
      printf("Error importing VPD information.\n");
      return false;
    }
  } else {
    if (!ReadMacFromDatFile(NIC3_DAT_FILE, run->Slots[2])) {
      printf("Failed to write LAN3 MAC address.\n");
      return false;
    }
    if (!ReadMacFromDatFile(NIC4_DAT_FILE, run->Slots[3])) {
      printf("Failed to write LAN4 MAC address.\n");
      return false;
    }
  }
  // The image lists four LANs; the board's NICs stay the controller's own.
  run->Ports.Count = VPD_MAX_PORTS;
  return true;
}

// Notes the first address that an NVM did not deliver.
void Note(MissingMac *missing, uint16_t lan, uint32_t nic) {
  if (missing->Lan == NO_LAN_MISSING && lan != NO_LAN_MISSING) *missing = {lan, nic, false};
}

// The boards that keep their third and fourth LAN addresses in files.
bool TakesMacsFromFiles(const ActionRun &run) {
  const DUAL_BOARD_ROW *board = FindDualBoard(run.BoardId);
  return board != nullptr && board->MacsFromFilesType == run.Type;
}

// The types whose dual-controller boards carry LAN3 and LAN4 on a second
// controller.
bool ReadsSecondController(const ActionRun &run) { return run.Row->SecondControllerType != NIC_TYPE_NONE; }

// Says why the NIC at the second controller's place cannot be read as it.
void SayNoPartner(const ActionRun &run, BOARD_PARTNER partner, uint32_t nic) {
  const unsigned board = GetNicIdentity(run.Nic, run.List).SubsystemId;
  if (partner == BOARD_PARTNER_NONE) {
    printf("Error: the second controller of NIC%u's board (subsystem 0x%04X) is not in the list: no NIC follows "
           "NIC%u.\n",
           static_cast<unsigned>(run.Nic), board, static_cast<unsigned>(run.Ports.Nics[run.Ports.Count - 1]));
    return;
  }
  const NIC_IDENTITY other = GetNicIdentity(nic, run.List);
  printf("Error: NIC%u (device 0x%04X, subsystem 0x%04X) is not the second controller of NIC%u's board (subsystem "
         "0x%04X).\n",
         static_cast<unsigned>(nic), static_cast<unsigned>(other.DeviceId), static_cast<unsigned>(other.SubsystemId),
         static_cast<unsigned>(run.Nic), board);
}

// The ports of the board's second controller, NIC `nic`, join the board's
// NICs; its port set.
NIC_PORT_SET TakeInBoardNics(ActionRun *run, uint32_t nic) {
  NIC_PORT_SET ports;
  GetSelectedNicPorts(nic, &ports, run->List);
  AddBoardNics(&run->Board, ports);
  return ports;
}

// LAN3 and LAN4 from the board's second controller, found by its place
// beside the selected controller's ports; the board's NICs then take in its
// ports. A place that holds no NIC, or one of another board, refuses the
// write: its addresses would be another adapter's, or none.
void ReadSecondController(ActionRun *run, MissingMac *missing) {
  uint32_t nic = 0;
  const BOARD_PARTNER partner = FindBoardPartner(run->List, run->Ports, run->Type, run->BoardId, &nic);
  // A board whose second controller comes before the selected one: its
  // first controller has nothing before it and is written with its own ports.
  const DUAL_BOARD_ROW *board = FindDualBoard(run->BoardId);
  if (partner == BOARD_PARTNER_NONE && board != nullptr && board->SecondControllerBefore) return;
  if (partner != BOARD_PARTNER_FOUND) {
    SayNoPartner(*run, partner, nic);
    missing->Refused = true;
    return;
  }
  if (SayUnreadFunction(run->List, nic)) {
    missing->Refused = true;
    return;
  }
  NAL_STATUS status = NAL_SUCCESS;
  const NAL_ADAPTER_HANDLE second = OpenSecondController(run, nic, &status);
  if (second == 0) {
    PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
    missing->Refused = true;
    return;
  }
  // LAN3 and LAN4 are the second controller's first two ports; its version
  // text replaces the selected controller's only where the row says so.
  const NIC_TYPE_ROW &row = *run->Row;
  Note(missing,
       ReadNicDataOfRow(second, *FindNicTypeRow(row.SecondControllerType), 2, 0, 0,
                        row.SecondControllerVersion ? run->Version : nullptr, run->Slots, 2),
       nic);
  const NIC_PORT_SET ports = TakeInBoardNics(run, nic);
  run->SlotNic[2] = ports.Nics[0];
  run->SlotNic[3] = ports.Count > 1 ? ports.Nics[1] : ports.Nics[0];
  run->Ports.Count = VPD_MAX_PORTS;
  if (row.SaysSecondControllerLans) printf("Total nLAN = %d \n", run->Ports.Count);
}

// An address read from an NVM that no port can have (all ones, all zeros, a
// group address) is refused as one from a file is: the VPD would carry it.
bool SayImpossibleMac(const ActionRun &run) {
  const uint16_t count = run.Ports.Count < VPD_MAX_PORTS ? run.Ports.Count : VPD_MAX_PORTS;
  for (uint16_t slot = 0; slot < count; slot++) {
    if (run.SlotNic[slot] == 0) continue;
    const char *reason = ImpossibleMacReason(run.Slots[slot]);
    if (reason == nullptr) continue;
    char text[MAC_TEXT_LENGTH + 1];
    FormatMacText(run.Slots[slot], text);
    printf("Error: the NVM gives LAN%u (NIC%u) the MAC address %s, %s, which no port can have.\n",
           static_cast<unsigned>(slot + 1), static_cast<unsigned>(run.SlotNic[slot]), text, reason);
    return true;
  }
  return false;
}

// The NVM data of the selected controller, and of the board's other
// controller (or files) on dual-controller boards. Reads only (the files
// aside): nothing is written before every address is known and found to be
// one a port can have, and before the words the reads went through are known
// to lie outside the VPD area.
MissingMac ReadNicData(ActionRun *run) {
  MissingMac missing = {NO_LAN_MISSING, run->Nic, false};
  RecordNvmReadsInto(&run->WordsInUse);
  Note(&missing,
       ReadNicDataOfType(run->Handle, run->Type, run->Ports.Count, run->MacBlock, run->MacBlockWords, run->Version,
                         run->Slots),
       run->Nic);
  RecordNvmReadsInto(nullptr);
  if (missing.Lan != NO_LAN_MISSING) return missing;
  run->PlacesRead = true;
  run->CapabilityLocated = LocateVpdCapability(run->Handle, run->Type, &run->CapabilityAt, &run->CapabilityBit,
                                               &run->CapabilityStatus);
  if (run->CapabilityLocated) NoteWords(&run->WordsInUse, run->CapabilityAt, 1, NVM_WORDS_CAPABILITY);
  for (uint16_t slot = 0; slot < run->Ports.Count && slot < VPD_MAX_PORTS; slot++)
    run->SlotNic[slot] = run->Ports.Nics[slot];
  if (SayOverlap(*run)) {
    missing.Refused = true;
    return missing;
  }
  if (run->Dual && TakesMacsFromFiles(*run)) {
    if (!ReadMacsFromFiles(run)) missing.Refused = true;
  } else if (run->Dual && ReadsSecondController(*run)) {
    ReadSecondController(run, &missing);
  }
  if (missing.Lan == NO_LAN_MISSING && !missing.Refused && SayImpossibleMac(*run)) missing.Refused = true;
  return missing;
}

// The VPD capability bit of the families that have one. A failure is printed
// and the image write goes on: the image itself is still right. A word whose
// write was tried is read back with the image and judged with it.
void EnableCapabilityOnWrite(ActionRun *run) {
  // The word found before the image was written, whose place the VPD area
  // was checked against: never one read again now.
  if (!run->CapabilityLocated) {
    if (run->CapabilityStatus != NAL_SUCCESS)
      PrintStatus("Read VPD_PCI_CAP FAILED. Error : %s\n", run->CapabilityStatus);
    return;
  }
  const uint32_t word = run->CapabilityAt, bit = run->CapabilityBit;
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  // A value with the bit set: no write was tried.
  uint16_t before = mask;
  bool written = false;
  const NAL_STATUS status = EnableVpdCapability(run->Handle, word, bit, &written, &before);
  if ((before & mask) != 0) return;
  if (status != NAL_SUCCESS && run->PassedFailure == NAL_SUCCESS) run->PassedFailure = status;
  run->CapabilityWord = word;
  run->CapabilityMask = mask;
  run->CapabilityTried = true;
  run->CapabilityWritten = written;
  run->Before.Capability = before;
}

// Reads back the VPD area just written: a family may answer success for a
// word it did not store. The read's own status when it fails.
NAL_STATUS VerifyArea(ActionRun *run) {
  uint16_t words[VPD_IMAGE_WORDS];
  NAL_STATUS status = ReadNvmWords(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, words);
  if (status != NAL_SUCCESS) return status;
  return memcmp(words, run->After.Area, sizeof(words)) == 0 ? NAL_SUCCESS : NAL_NVM_READ_BACK_MISMATCH;
}

// Every word of the phase read back once more before the checksum update
// commits them: the area (a family may set back words it had taken when a
// later write fails), the pointer word, and the capability word, which is
// what the update commits of it. A capability bit that did not stay set is
// the warning of a capability that could not be enabled, and is not
// claimed: the image itself is still right. A difference after a failure
// the phase went on after is that failure's.
NAL_STATUS VerifyBeforeCommit(ActionRun *run) {
  NAL_STATUS status = VerifyArea(run);
  uint16_t word = 0;
  if (status == NAL_SUCCESS) status = NalReadEeprom16(run->Handle, NVM_VPD_POINTER_WORD, &word);
  if (status == NAL_SUCCESS && word != run->After.Pointer) status = NAL_NVM_READ_BACK_MISMATCH;
  if (status == NAL_SUCCESS && run->CapabilityTried) {
    status = NalReadEeprom16(run->Handle, run->CapabilityWord, &run->After.Capability);
    const bool set = (run->After.Capability & run->CapabilityMask) != 0;
    if (status == NAL_SUCCESS && run->CapabilityWritten && !set)
      PrintStatus("VPD_PCI_Cap enabling FAILED. Error : %s\n", NAL_NVM_READ_BACK_MISMATCH);
    run->CapabilityWritten = status == NAL_SUCCESS && set;
  }
  if (status == NAL_NVM_READ_BACK_MISMATCH && run->PassedFailure != NAL_SUCCESS) status = run->PassedFailure;
  return status;
}

// What the phase may change, read before anything is written: the VPD area,
// the pointer word and the checksum word. A word that cannot be read fails
// the phase with its status, before any write.
NAL_STATUS TakeSnapshot(ActionRun *run) {
  run->PassedFailure = NAL_SUCCESS;
  run->CapabilityTried = false;
  run->CapabilityWritten = false;
  NAL_STATUS status = ReadNvmWords(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Before.Area);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(run->Handle, NVM_VPD_POINTER_WORD, &run->Before.Pointer);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(run->Handle, NVM_CHECKSUM_WORD, &run->Before.Checksum);
  memcpy(run->After.Area, run->Words, sizeof(run->After.Area));
  run->After.Pointer = run->Before.Pointer;
  return status;
}

// One word to `value` when it holds something else, read back.
NAL_STATUS PutWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
  uint16_t word = 0;
  NAL_STATUS status = NalReadEeprom16(handle, offset, &word);
  if (status != NAL_SUCCESS || word == value) return status;
  status = NalWriteEeprom16(handle, offset, value);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(handle, offset, &word);
  if (status == NAL_SUCCESS && word != value) status = NAL_NVM_READ_BACK_MISMATCH;
  return status;
}

// The phase's words made equal to `words`, without a commit, and read back:
// the VPD area words that differ, the pointer word, the capability word and
// the checksum word. With the words the phase read before it wrote, an
// EEPROM holds what it held (its old checksum matching the old words); with
// the committed copy, a shadow RAM reads what the board keeps. The status of
// the first step that failed (a controller that stopped answering cannot be
// written).
NAL_STATUS PutWords(ActionRun *run, const ActionWords &words) {
  uint16_t area[VPD_IMAGE_WORDS];
  NAL_STATUS status = ReadNvmWords(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, area);
  for (uint32_t k = 0; status == NAL_SUCCESS && k < VPD_IMAGE_WORDS; k++)
    if (area[k] != words.Area[k]) status = NalWriteEeprom16(run->Handle, run->VpdOffset + k, words.Area[k]);
  if (status == NAL_SUCCESS) status = ReadNvmWords(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, area);
  if (status == NAL_SUCCESS && memcmp(area, words.Area, sizeof(area)) != 0) status = NAL_NVM_READ_BACK_MISMATCH;
  if (status == NAL_SUCCESS) status = PutWord(run->Handle, NVM_VPD_POINTER_WORD, words.Pointer);
  if (status == NAL_SUCCESS && run->CapabilityTried) status = PutWord(run->Handle, run->CapabilityWord, words.Capability);
  if (status == NAL_SUCCESS) status = PutWord(run->Handle, NVM_CHECKSUM_WORD, words.Checksum);
  return status;
}

// Said when what the controller reads now may not be what it loads at the
// next power cycle (the shadow RAM could not be made equal to the flash).
// An NVM without a shadow RAM is read where it is kept: nothing to say.
void PrintMayDiffer(const ActionRun &run) {
  if (run.Row != nullptr && !run.Row->KeepsShadowRam) return;
  printf("NVM contents may differ after the next power cycle.\n");
}

// A phase that failed before the checksum update: its message with the
// cause, then the NVM put back as it was; a restore that fails says so,
// since the NVM may then hold part of the change.
void Fail(ActionRun *run, NAL_STATUS status, bool restore) {
  run->Complete = false;
  PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
  if (!restore) return;
  const NAL_STATUS restored = PutWords(run, run->Before);
  if (restored != NAL_SUCCESS) PrintStatus("NVM could not be restored as it was. -Error : %s\n", restored);
}

// What the committed copy holds of the phase's words.
enum class Holds { NEW, OLD, OTHER, UNREADABLE };

bool SameWords(const ActionRun &run, const ActionWords &a, const ActionWords &b) {
  return memcmp(a.Area, b.Area, sizeof(a.Area)) == 0 && a.Pointer == b.Pointer &&
         (!run.CapabilityTried || a.Capability == b.Capability);
}

// Reads the committed copy of every word of the phase through the family's
// proof path, and says which image it holds. The checksum word counts as
// the one the family computed when it equals the checksum word the shadow
// RAM holds after the update, and only for the words the shadow RAM holds
// (`shadowHoldsNew`); the old checksum word counts for the old words as
// well. A copy that cannot be read (or a family without that path: "Not
// Implemented" is no copy), or a shadow-RAM checksum word that cannot be
// read where it decides, is UNREADABLE, with the read's status in `*cause`.
Holds Judge(ActionRun *run, bool shadowHoldsNew, NAL_STATUS *cause) {
  const NAL_ADAPTER_HANDLE handle = run->Handle;
  ActionWords &c = run->Committed;
  NAL_STATUS status = NalReadCommittedEepromBuffer16(handle, run->VpdOffset, VPD_IMAGE_WORDS, c.Area);
  if (status == NAL_SUCCESS) status = NalReadCommittedEepromBuffer16(handle, NVM_VPD_POINTER_WORD, 1, &c.Pointer);
  if (status == NAL_SUCCESS && run->CapabilityTried)
    status = NalReadCommittedEepromBuffer16(handle, run->CapabilityWord, 1, &c.Capability);
  if (status == NAL_SUCCESS) status = NalReadCommittedEepromBuffer16(handle, NVM_CHECKSUM_WORD, 1, &c.Checksum);
  const bool isNew = shadowHoldsNew && SameWords(*run, c, run->After);
  const bool isOld = SameWords(*run, c, run->Before);
  const bool oldChecksum = c.Checksum == run->Before.Checksum;
  if (status == NAL_SUCCESS && !isNew && isOld && oldChecksum) return Holds::OLD;
  if (status == NAL_SUCCESS && !isNew && !(isOld && !shadowHoldsNew)) return Holds::OTHER;
  uint16_t stored = 0;
  if (status == NAL_SUCCESS) status = NalReadEeprom16(handle, NVM_CHECKSUM_WORD, &stored);
  if (status != NAL_SUCCESS) {
    *cause = status;
    return Holds::UNREADABLE;
  }
  if (stored == c.Checksum) return isNew ? Holds::NEW : Holds::OLD;
  return isOld && oldChecksum ? Holds::OLD : Holds::OTHER;
}

void FailCommit(ActionRun *run, NAL_STATUS cause) {
  run->Complete = false;
  PrintStatus("Write VPD structure Failed. -Error : %s\n", cause);
}

// A restore that did not commit left the committed copy as the update made
// it. When that update answered success and the copy, read again, holds the
// new image in full (its checksum word the one the update put in the shadow
// RAM, which the restore did not reach), the copy is the proof the first
// reading could not give: the shadow RAM is made equal to it and the phase
// succeeds.
bool CommittedNewAfterAll(ActionRun *run, NAL_STATUS update, NAL_STATUS *readFailure) {
  if (update != NAL_SUCCESS || Judge(run, true, readFailure) != Holds::NEW) return false;
  return PutWords(run, run->Committed) == NAL_SUCCESS;
}

// After the checksum update (`update` its status) the outcome is what the
// committed copy holds, never the status alone: the new image in full is a
// success; the old one in full a failure with the cause, the NVM as it was
// (a shadow RAM made equal to it again). Anything else, or a copy that
// cannot be read, gets the old words written again and committed again; when
// that does not bring the old image back, the failure says the NVM could not
// be restored (or verified), and the shadow RAM is made equal to what the
// flash holds, or the run says that it may differ. A failed update whose
// committed copy shows the new image in full did not finish proving it: one
// more update proves it. A restore that could not commit, over a copy that
// holds the new image in full after all, leaves a success.
bool ConcludeCommit(ActionRun *run, NAL_STATUS update) {
  NAL_STATUS readFailure = NAL_SUCCESS;
  Holds holds = Judge(run, true, &readFailure);
  if (holds == Holds::NEW && update != NAL_SUCCESS) {
    const NAL_STATUS again = NalUpdateEepromChecksum(run->Handle);
    if (again == NAL_SUCCESS) {
      holds = Judge(run, true, &readFailure);
      if (holds == Holds::NEW) return true;
    }
  }
  if (holds == Holds::NEW && update == NAL_SUCCESS) return true;
  NAL_STATUS cause = update;
  if (cause == NAL_SUCCESS) cause = holds == Holds::UNREADABLE ? readFailure : NAL_NVM_READ_BACK_MISMATCH;
  if (holds == Holds::OLD) {
    FailCommit(run, cause);
    if (PutWords(run, run->Committed) != NAL_SUCCESS) PrintMayDiffer(*run);
    return false;
  }
  NAL_STATUS restored = PutWords(run, run->Before);
  if (restored == NAL_SUCCESS) restored = NalUpdateEepromChecksum(run->Handle);
  if (restored != NAL_SUCCESS && CommittedNewAfterAll(run, update, &readFailure)) return true;
  FailCommit(run, cause);
  holds = Judge(run, false, &readFailure);
  if (holds == Holds::OLD) {
    if (restored != NAL_SUCCESS && PutWords(run, run->Committed) != NAL_SUCCESS) PrintMayDiffer(*run);
    return false;
  }
  if (holds == Holds::UNREADABLE) {
    PrintStatus("NVM could not be verified. -Error : %s\n", readFailure);
    PrintMayDiffer(*run);
    return false;
  }
  PrintStatus("NVM could not be restored as it was. -Error : %s\n",
              restored != NAL_SUCCESS ? restored : NAL_NVM_READ_BACK_MISMATCH);
  if (PutWords(run, run->Committed) != NAL_SUCCESS) PrintMayDiffer(*run);
  return false;
}

// Where the VPD image lives on this NIC, and whether it can be written there:
// it must lie inside the NVM, and a pointer read from the NVM must name a place.
// The status of a failed NVM read (nothing is known then), else success with
// `found` telling whether the NVM holds a VPD area.
NAL_STATUS LocateVpdArea(ActionRun *run, bool *found) {
  *found = false;
  if (run->Row == nullptr) return NAL_SUCCESS;
  run->VpdOffset = run->Row->VpdOffset;
  if (run->Row->AreaWay == VPD_AREA_POINTER_WORD) {
    uint16_t pointer = 0;
    NAL_STATUS status = NalReadEeprom16(run->Handle, run->Row->AreaPointerWord, &pointer);
    if (status != NAL_SUCCESS) return status;
    if (pointer == 0 || pointer == 0xFFFF) return NAL_SUCCESS;
    run->VpdOffset = pointer;
  } else if (run->Row->AreaWay == VPD_AREA_TLV) {
    uint16_t vpdOffset = 0;
    NAL_STATUS status = FindE810VpdTlvs(run->Handle, &run->MacBlock, &run->MacBlockWords, &vpdOffset);
    if (status != NAL_SUCCESS) return status;
    run->VpdOffset = vpdOffset;
    if (vpdOffset == 0) return NAL_SUCCESS;
  }
  uint32_t size = 0;
  if (NalGetEepromSize(run->Handle, &size) == NAL_SUCCESS && size != 0 && run->VpdOffset + VPD_IMAGE_WORDS > size)
    return NAL_SUCCESS;
  *found = true;
  return NAL_SUCCESS;
}

// Names the board's own NICs: the selected controller's ports and a second
// controller's, never NICs of another adapter.
void PrintSuccess(const ActionRun &run, bool clear) {
  const uint16_t first = run.Board.Count > 0 ? run.Board.Nics[0] : run.Nic;
  const uint16_t last = run.Board.Count > 0 ? run.Board.Nics[run.Board.Count - 1] : run.Nic;
  if (clear) {
    if (run.Ports.Count == 1)
      printf("Cleared VPD structure for NIC%d.\n", run.Nic);
    else
      printf("Cleared VPD structure for NIC%d to NIC%d.\n", first, last);
  } else {
    if (run.Ports.Count == 1) {
      printf("Updated new VPD structure updated for NIC%d.\n", run.Nic);
    } else {
      char partNumber[VPD_PART_NUMBER_SIZE];
      memcpy(partNumber, run.Values.PartNumber, VPD_PART_NUMBER_SIZE - 1);
      partNumber[VPD_PART_NUMBER_SIZE - 1] = '\0';
      printf("Updated new VPD structure for NIC%d to NIC%d of %s\n", first, last, partNumber);
    }
  }
}

// The VPD pointer word: a failed write is harmless only when the word holds
// the value already (a family may keep it read-only). Such a failure is kept:
// the family may have set back words written before it, which the read-back
// before the commit then finds.
NAL_STATUS WritePointer(ActionRun *run, uint16_t value) {
  run->After.Pointer = value;
  NAL_STATUS status = NalWriteEeprom16(run->Handle, NVM_VPD_POINTER_WORD, value);
  if (status == NAL_SUCCESS) return status;
  uint16_t current = 0;
  if (NalReadEeprom16(run->Handle, NVM_VPD_POINTER_WORD, &current) != NAL_SUCCESS || current != value) return status;
  if (run->PassedFailure == NAL_SUCCESS) run->PassedFailure = status;
  return NAL_SUCCESS;
}

// The words of a phase into the NVM, in the order that keeps the NVM whole
// at every step on an EEPROM without a commit: the VPD area first and read
// back, then the pointer word (and on a write the capability bit), every
// word read back, then the checksum update that commits them where there is
// a commit, judged on the committed copy. `pointer` is the pointer word's
// new value (null: the phase keeps it). True on a proven success; a failure
// has printed its messages.
bool Apply(ActionRun *run, const uint16_t *pointer, bool capability, bool wordByWord) {
  NAL_STATUS status = NAL_NOT_IMPLEMENTED;
  if (!wordByWord) status = NalWriteEepromBuffer16(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words);
  if (status == NAL_NOT_IMPLEMENTED) status = WriteEEpromBuffer(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words);
  if (status == NAL_SUCCESS) status = VerifyArea(run);
  if (status == NAL_SUCCESS && pointer != nullptr) status = WritePointer(run, *pointer);
  if (status == NAL_SUCCESS && capability) EnableCapabilityOnWrite(run);
  if (status == NAL_SUCCESS) status = VerifyBeforeCommit(run);
  if (status != NAL_SUCCESS) {
    Fail(run, status, true);
    return false;
  }
  return ConcludeCommit(run, NalUpdateEepromChecksum(run->Handle));
}

// Clears the VPD area and, unless the type keeps it, the pointer word.
void Clear(ActionRun *run) {
  memset(run->Image, 0xFF, sizeof(run->Image));
  ImageToWords(run);
  NAL_STATUS status = TakeSnapshot(run);
  if (status != NAL_SUCCESS) return Fail(run, status, false);
  const uint16_t cleared = CLEARED_WORD;
  if (Apply(run, run->Row->ClearKeepsPointer ? nullptr : &cleared, false, true)) PrintSuccess(*run, true);
}

// True when the image went into the NVM and the checksum was updated.
bool Write(ActionRun *run) {
  TakeMacReadFailure();
  TakeVersionReadFailure();
  const MissingMac missing = ReadNicData(run);
  const NAL_STATUS readFailure = TakeMacReadFailure();
  const NAL_STATUS versionFailure = TakeVersionReadFailure();
  if (missing.Refused) {
    run->Complete = false;
    return false;
  }
  if (missing.Lan != NO_LAN_MISSING) {
    if (readFailure != NAL_SUCCESS) {
      NAL_STATUS_TEXT_BUFFER text;
      printf("Error: MAC address of LAN%d of NIC%d could not be read. -Error : %s\n", missing.Lan,
             static_cast<int>(missing.Nic), NalGetStatusText(readFailure, &text));
    } else {
      printf("Error: MAC address of LAN%d not found in NVM of NIC%d.\n", missing.Lan, static_cast<int>(missing.Nic));
    }
    run->Complete = false;
    return false;
  }
  // The image would carry a version the NVM does not hold.
  if (versionFailure != NAL_SUCCESS) {
    Fail(run, versionFailure, false);
    return false;
  }
  memset(run->Image, 0xFF, sizeof(run->Image));
  BuildVpdImage(run->Image, run->Version, run->Ports.Count, run->Values, run->Slots);
  ImageToWords(run);
  NAL_STATUS status = TakeSnapshot(run);
  if (status != NAL_SUCCESS) {
    Fail(run, status, false);
    return false;
  }
  const uint16_t pointer = static_cast<uint16_t>(run->VpdOffset);
  if (!Apply(run, &pointer, true, false)) return false;
  if (run->CapabilityWritten) PrintCapabilityNotice();
  PrintSuccess(*run, false);
  return true;
}

// Dumps the image written in this run, or else the VPD area as the NVM holds it.
void Dump(ActionRun *run, bool imageWritten) {
  bool old = false;
  if (!imageWritten) {
    memset(run->Image, 0xFF, sizeof(run->Image));
    memset(run->Words, 0xFF, sizeof(run->Words));
    NAL_STATUS status = ReadNvmWords(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words);
    if (status != NAL_SUCCESS) {
      // A partly read area is not the VPD: no file shows it.
      PrintStatus("Read VPD structure Failed. -Error : %s\n", status);
      run->Complete = false;
      return;
    }
    WordsToImage(run);
    old = IsOldVpdImage(run->Image);
  }
  bool info = old ? DumpOldVpdInfo(run->Image, VPD_INFO_FILE) : DumpVpdInfo(run->Image, VPD_INFO_FILE);
  if (info) {
    system("type VPDInfo.txt");
    printf("VPD structure is saved in file %s.\n", VPD_INFO_FILE);
  }
  // An image read back with the identifier but damaged further on looks
  // valid in the file: say what is wrong (the exit code stays the dump's).
  char why[80];
  const char *damage = nullptr;
  if (!imageWritten && memcmp(run->Image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER, VPD_IDENTIFIER_SIZE) == 0)
    damage = FindVpdDamage(run->Image, 2 * VPD_IMAGE_WORDS, why, sizeof(why));
  if (damage != nullptr) printf("VPD structure is damaged: %s.\n", damage);
  // An area over words of another purpose shows what the NVM holds there.
  // (The reads that find the addresses' places come after the area's own.)
  if (!run->PlacesRead)
    MapReadWords(&run->WordsInUse, run->Handle, run->Type, run->Ports.Count, run->MacBlock, run->MacBlockWords);
  SayOverlap(*run);
  bool bin = WriteVpdBinFile(run->Image, VPD_BIN_FILE);
  if (!info || !bin) run->Complete = false;
}

}  // namespace

bool RunVpdActionWith(const VPD_ADAPTER_ACCESS *access, uint16_t nicNumber, bool clear, bool write, bool dump,
                      bool import, VPD_VALUE_RECORD values, NIC_TYPE nicType, CUDL_ADAPTER_NODE *list) {
  // Large buffers: kept off the firmware's small stack.
  static ActionRun run;
  memset(&run, 0, sizeof(run));
  run.Access = access;
  run.List = list;
  run.Nic = nicNumber;
  run.Type = nicType;
  run.Row = FindNicTypeRow(nicType);
  run.Import = import;
  run.Values = values;
  run.Complete = true;

  GetSelectedNicPorts(nicNumber, &run.Ports, list);
  run.NicCount = list == nullptr ? 0 : CudlGetAdapterCount(list);
  if (nicType == NIC_TYPE_NONE || list == nullptr || nicNumber == 0 || nicNumber > run.NicCount) return true;
  run.Adapter = CudlGetAdapterFromList(list, nicNumber - 1u);
  if (run.Adapter == nullptr) return true;

  run.Dual = IsDualControllerBoard(nicNumber, list, &run.BoardId, access);
  NAL_STATUS status = NAL_SUCCESS;
  run.Handle = access->Open(run.Adapter, &status);
  if (status == NAL_SUCCESS && run.Handle == 0) status = NAL_INVALID_ADAPTER_HANDLE;
  // The board test's own open may have failed (short of memory) where this
  // one succeeded: the board ID then reads 0, and a board of two controllers
  // would be written as one. Its identity is read again through this open.
  NAL_DEVICE_IDS ids;
  if (status == NAL_SUCCESS && run.BoardId == 0 && NalGetAdapterDeviceIds(run.Handle, &ids) == NAL_SUCCESS) {
    run.BoardId = ids.SubsystemId;
    run.Dual = IsDualControllerBoardId(run.BoardId);
  }

  const bool requested = clear || write || dump || import;
  if (!requested) {
    access->Release(run.Adapter);
    return true;
  }
  if (SayUnreadFunction(list, nicNumber)) {
    access->Release(run.Adapter);
    return false;
  }
  // An adapter that did not open, or an NVM that could not be read, says so
  // with its own status: the NVM may well hold a VPD area.
  bool found = false;
  if (status == NAL_SUCCESS) status = LocateVpdArea(&run, &found);
  if (status != NAL_SUCCESS || !found) {
    // Named for the first phase asked for: the user asked to clear or to
    // write, not to read.
    if (status != NAL_SUCCESS && clear)
      PrintStatus("Clear VPD structure Failed. -Error : %s\n", status);
    else if (status != NAL_SUCCESS && (write || import))
      PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
    else if (status != NAL_SUCCESS)
      PrintStatus("Read VPD structure Failed. -Error : %s\n", status);
    else
      printf("Error: VPD area not found in NVM of NIC%d.\n", nicNumber);
    access->Release(run.Adapter);
    return false;
  }

  // Before anything is written: the words of the NVM the action keeps off
  // the VPD area, those at fixed places now (a clear adds those its reads
  // find; a write notes those its own reads go through and looks again
  // before its first word, so that no extra read comes before them). A
  // clear, write or import over one of them is refused; a dump shows the
  // area and says so.
  run.Board = run.Ports;
  MapFixedWords(&run.WordsInUse, run.Type);
  if (clear) {
    MapReadWords(&run.WordsInUse, run.Handle, run.Type, run.Ports.Count, run.MacBlock, run.MacBlockWords);
    run.PlacesRead = true;
  }
  if ((clear || write || import) && SayOverlap(run)) {
    run.Complete = false;
    clear = write = import = false;
  }
  // A clear reads nothing of a second controller; the board it names takes
  // one in when it is the board's.
  uint32_t partner = 0;
  if (clear && run.Dual && ReadsSecondController(run) && !TakesMacsFromFiles(run) &&
      FindBoardPartner(list, run.Ports, run.Type, run.BoardId, &partner) == BOARD_PARTNER_FOUND)
    TakeInBoardNics(&run, partner);

  if (clear) Clear(&run);

  bool importFailed = false;
  if (import) {
    if (ImportVpdValues(VPD_INFO_FILE, &run.Values)) {
      write = true;
    } else {
      printf("Not able to import VPD information.\n");
      importFailed = true;
    }
  }

  bool imageWritten = false;
  if (write) imageWritten = Write(&run);
  // A failed import fails the run unless the values given beside it were
  // written: that write's success line is the run's outcome.
  if (importFailed && !imageWritten) run.Complete = false;

  if (dump) Dump(&run, imageWritten);

  access->Release(run.Adapter);
  return run.Complete;
}

bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, CUDL_ADAPTER_NODE *list) {
  return RunVpdActionWith(&VpdCudlAdapterAccess, nicNumber, clear, write, dump, import, values, nicType, list);
}
