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

#include "vpdtool/actionrun.h"
#include "vpdtool/boards.h"
#include "vpdtool/nictypes.h"
#include "vpdtool/nvmdata.h"
#include "vpdtool/vpdarea.h"
#include "vpdtool/vpdfiles.h"
#include "vpdtool/vpdimage.h"

namespace {

constexpr uint16_t CLEARED_WORD = 0xFFFF;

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

// The words of the selected NVM the VPD area overlaps, said; false when it
// overlaps none.
bool SayOverlap(const ActionRun &run) {
  const NVM_WORD_RUN *overlap = FindAreaOverlap(&run.WordsInUse, run.Commit.VpdOffset, VPD_IMAGE_WORDS);
  if (overlap == nullptr) return false;
  char text[160];
  DescribeAreaOverlap(run.Commit.VpdOffset, VPD_IMAGE_WORDS, overlap, text, sizeof(text));
  printf("%s\n", text);
  return true;
}

// The boards that keep their third and fourth LAN addresses in files.
bool TakesMacsFromFiles(const ActionRun &run) {
  const DUAL_BOARD_ROW *board = FindDualBoard(run.BoardId);
  return board != nullptr && board->MacsFromFilesType == run.Type;
}

// The types whose dual-controller boards carry LAN3 and LAN4 on a second
// controller.
bool ReadsSecondController(const ActionRun &run) { return run.Row->SecondControllerType != NIC_TYPE_NONE; }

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
       ReadNicDataOfType(run->Commit.Handle, run->Type, run->Ports.Count, run->MacBlock, run->MacBlockWords,
                         run->Version, run->Slots),
       run->Nic);
  RecordNvmReadsInto(nullptr);
  if (missing.Lan != NO_LAN_MISSING) return missing;
  run->PlacesRead = true;
  run->CapabilityLocated = LocateVpdCapability(run->Commit.Handle, run->Type, &run->CapabilityAt, &run->CapabilityBit,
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
  const NAL_STATUS status = EnableVpdCapability(run->Commit.Handle, word, bit, &written, &before);
  if ((before & mask) != 0) return;
  if (status != NAL_SUCCESS && run->Commit.PassedFailure == NAL_SUCCESS) run->Commit.PassedFailure = status;
  run->Commit.CapabilityWord = word;
  run->Commit.CapabilityMask = mask;
  run->Commit.CapabilityTried = true;
  run->Commit.CapabilityWritten = written;
  run->Commit.Before.Capability = before;
}

// Where the VPD image lives on this NIC, and whether it can be written there:
// it must lie inside the NVM, and a pointer read from the NVM must name a place.
// The status of a failed NVM read (nothing is known then), else success with
// `found` telling whether the NVM holds a VPD area.
NAL_STATUS LocateVpdArea(ActionRun *run, bool *found) {
  *found = false;
  if (run->Row == nullptr) return NAL_SUCCESS;
  run->Commit.VpdOffset = run->Row->VpdOffset;
  if (run->Row->AreaWay == VPD_AREA_POINTER_WORD) {
    uint16_t pointer = 0;
    NAL_STATUS status = NalReadEeprom16(run->Commit.Handle, run->Row->AreaPointerWord, &pointer);
    if (status != NAL_SUCCESS) return status;
    if (pointer == 0 || pointer == 0xFFFF) return NAL_SUCCESS;
    run->Commit.VpdOffset = pointer;
  } else if (run->Row->AreaWay == VPD_AREA_TLV) {
    uint16_t vpdOffset = 0;
    NAL_STATUS status = FindE810VpdTlvs(run->Commit.Handle, &run->MacBlock, &run->MacBlockWords, &vpdOffset);
    if (status != NAL_SUCCESS) return status;
    run->Commit.VpdOffset = vpdOffset;
    if (vpdOffset == 0) return NAL_SUCCESS;
  }
  uint32_t size = 0;
  if (NalGetEepromSize(run->Commit.Handle, &size) == NAL_SUCCESS && size != 0 &&
      run->Commit.VpdOffset + VPD_IMAGE_WORDS > size)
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
  run->Commit.After.Pointer = value;
  NAL_STATUS status = NalWriteEeprom16(run->Commit.Handle, NVM_VPD_POINTER_WORD, value);
  if (status == NAL_SUCCESS) return status;
  uint16_t current = 0;
  if (NalReadEeprom16(run->Commit.Handle, NVM_VPD_POINTER_WORD, &current) != NAL_SUCCESS || current != value)
    return status;
  if (run->Commit.PassedFailure == NAL_SUCCESS) run->Commit.PassedFailure = status;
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
  const NAL_ADAPTER_HANDLE handle = run->Commit.Handle;
  const uint32_t offset = run->Commit.VpdOffset;
  if (!wordByWord) status = NalWriteEepromBuffer16(handle, offset, VPD_IMAGE_WORDS, run->Words);
  if (status == NAL_NOT_IMPLEMENTED) status = WriteEEpromBuffer(handle, offset, VPD_IMAGE_WORDS, run->Words);
  if (status == NAL_SUCCESS) status = VerifyArea(&run->Commit);
  if (status == NAL_SUCCESS && pointer != nullptr) status = WritePointer(run, *pointer);
  if (status == NAL_SUCCESS && capability) EnableCapabilityOnWrite(run);
  if (status == NAL_SUCCESS) status = VerifyBeforeCommit(&run->Commit);
  if (status != NAL_SUCCESS) {
    Fail(&run->Commit, status, true);
    return false;
  }
  return ConcludeCommit(&run->Commit, NalUpdateEepromChecksum(handle));
}

// Clears the VPD area and, unless the type keeps it, the pointer word.
void Clear(ActionRun *run) {
  memset(run->Image, 0xFF, sizeof(run->Image));
  ImageToWords(run);
  NAL_STATUS status = TakeSnapshot(&run->Commit, run->Words);
  if (status != NAL_SUCCESS) return Fail(&run->Commit, status, false);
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
    run->Commit.Complete = false;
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
    run->Commit.Complete = false;
    return false;
  }
  // The image would carry a version the NVM does not hold.
  if (versionFailure != NAL_SUCCESS) {
    Fail(&run->Commit, versionFailure, false);
    return false;
  }
  memset(run->Image, 0xFF, sizeof(run->Image));
  BuildVpdImage(run->Image, run->Version, run->Ports.Count, run->Values, run->Slots);
  ImageToWords(run);
  NAL_STATUS status = TakeSnapshot(&run->Commit, run->Words);
  if (status != NAL_SUCCESS) {
    Fail(&run->Commit, status, false);
    return false;
  }
  const uint16_t pointer = static_cast<uint16_t>(run->Commit.VpdOffset);
  if (!Apply(run, &pointer, true, false)) return false;
  if (run->Commit.CapabilityWritten) PrintCapabilityNotice();
  PrintSuccess(*run, false);
  return true;
}

// Dumps the image written in this run, or else the VPD area as the NVM holds it.
void Dump(ActionRun *run, bool imageWritten) {
  bool old = false;
  if (!imageWritten) {
    memset(run->Image, 0xFF, sizeof(run->Image));
    memset(run->Words, 0xFF, sizeof(run->Words));
    NAL_STATUS status = ReadNvmWords(run->Commit.Handle, run->Commit.VpdOffset, VPD_IMAGE_WORDS, run->Words);
    if (status != NAL_SUCCESS) {
      // A partly read area is not the VPD: no file shows it.
      PrintStatus("Read VPD structure Failed. -Error : %s\n", status);
      run->Commit.Complete = false;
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
    MapReadWords(&run->WordsInUse, run->Commit.Handle, run->Type, run->Ports.Count, run->MacBlock, run->MacBlockWords);
  SayOverlap(*run);
  bool bin = WriteVpdBinFile(run->Image, VPD_BIN_FILE);
  if (!info || !bin) run->Commit.Complete = false;
}

// The phases on the opened adapter (`status` its open's), as asked; the
// caller releases the adapter whatever they end with.
bool RunOpenedAdapter(ActionRun *run, const VPD_ACTION_REQUEST *request, NAL_STATUS status) {
  bool clear = request->Clear, write = request->Write, import = request->Import;
  const bool dump = request->Dump;
  const bool requested = clear || write || dump || import;
  if (!requested) return true;
  if (SayUnreadFunction(run->List, run->Nic)) return false;
  // An adapter that did not open, or an NVM that could not be read, says so
  // with its own status: the NVM may well hold a VPD area.
  bool found = false;
  if (status == NAL_SUCCESS) status = LocateVpdArea(run, &found);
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
      printf("Error: VPD area not found in NVM of NIC%d.\n", run->Nic);
    return false;
  }

  // Before anything is written: the words of the NVM the action keeps off
  // the VPD area, those at fixed places now (a clear adds those its reads
  // find; a write notes those its own reads go through and looks again
  // before its first word, so that no extra read comes before them). A
  // clear, write or import over one of them is refused; a dump shows the
  // area and says so.
  run->Board = run->Ports;
  MapFixedWords(&run->WordsInUse, run->Type);
  if (clear) {
    MapReadWords(&run->WordsInUse, run->Commit.Handle, run->Type, run->Ports.Count, run->MacBlock, run->MacBlockWords);
    run->PlacesRead = true;
  }
  if ((clear || write || import) && SayOverlap(*run)) {
    run->Commit.Complete = false;
    clear = write = import = false;
  }
  // A clear reads nothing of a second controller; the board it names takes
  // one in when it is the board's.
  uint32_t partner = 0;
  if (clear && run->Dual && ReadsSecondController(*run) && !TakesMacsFromFiles(*run) &&
      FindBoardPartner(run->List, run->Ports, run->Type, run->BoardId, &partner) == BOARD_PARTNER_FOUND)
    TakeInBoardNics(run, partner);

  if (clear) Clear(run);

  bool importFailed = false;
  if (import) {
    if (ImportVpdValues(VPD_INFO_FILE, &run->Values)) {
      write = true;
    } else {
      printf("Not able to import VPD information.\n");
      importFailed = true;
    }
  }

  bool imageWritten = false;
  if (write) imageWritten = Write(run);
  // A failed import fails the run unless the values given beside it were
  // written: that write's success line is the run's outcome.
  if (importFailed && !imageWritten) run->Commit.Complete = false;

  if (dump) Dump(run, imageWritten);
  return run->Commit.Complete;
}

}  // namespace

bool RunVpdActionWith(const VPD_ACTION_REQUEST *request) {
  // Large buffers: kept off the firmware's small stack.
  static ActionRun run;
  memset(&run, 0, sizeof(run));
  const VPD_ADAPTER_ACCESS *access = request->Access;
  CUDL_ADAPTER_NODE *list = request->List;
  const uint16_t nicNumber = request->NicNumber;
  run.Access = access;
  run.List = list;
  run.Nic = nicNumber;
  run.Type = request->NicType;
  run.Row = FindNicTypeRow(request->NicType);
  run.Import = request->Import;
  run.Values = request->Values;
  run.Commit.KeepsShadowRam = run.Row == nullptr || run.Row->KeepsShadowRam;
  run.Commit.Complete = true;

  GetSelectedNicPorts(nicNumber, &run.Ports, list);
  run.NicCount = list == nullptr ? 0 : CudlGetAdapterCount(list);
  if (request->NicType == NIC_TYPE_NONE || list == nullptr || nicNumber == 0 || nicNumber > run.NicCount) return true;
  run.Adapter = CudlGetAdapterFromList(list, nicNumber - 1u);
  if (run.Adapter == nullptr) return true;

  run.Dual = IsDualControllerBoard(nicNumber, list, &run.BoardId, access);
  NAL_STATUS status = NAL_SUCCESS;
  run.Commit.Handle = access->Open(run.Adapter, &status);
  if (status == NAL_SUCCESS && run.Commit.Handle == 0) status = NAL_INVALID_ADAPTER_HANDLE;
  // The board test's own open may have failed (short of memory) where this
  // one succeeded: the board ID then reads 0, and a board of two controllers
  // would be written as one. Its identity is read again through this open.
  NAL_DEVICE_IDS ids;
  if (status == NAL_SUCCESS && run.BoardId == 0 && NalGetAdapterDeviceIds(run.Commit.Handle, &ids) == NAL_SUCCESS) {
    run.BoardId = ids.SubsystemId;
    run.Dual = IsDualControllerBoardId(run.BoardId);
  }

  const bool completed = RunOpenedAdapter(&run, request, status);
  access->Release(run.Adapter);
  return completed;
}

bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, CUDL_ADAPTER_NODE *list) {
  const VPD_ACTION_REQUEST request = {
      &VpdCudlAdapterAccess, nicNumber, clear, write, dump, import, values, nicType, list};
  return RunVpdActionWith(&request);
}
