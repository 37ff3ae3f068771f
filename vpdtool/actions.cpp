// The action driver. A wrong word in NVM bricks a board, so every phase
// writes only inside the VPD area it found (plus the VPD pointer word and the
// capability bit), stops at the first failed write, updates the checksum only
// after a complete write, and never reports a failure as success.
#include "vpdtool/actions.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/device_i.h"
#include "src/strings.h"

#include "vpdtool/nvmdata.h"
#include "vpdtool/vpdfiles.h"
#include "vpdtool/vpdimage.h"

namespace {

constexpr uint16_t BOARD_I350_WITH_X710_CHAIN = 0x0C11;   // second controller carries the MAC chain
constexpr uint16_t BOARD_X550_COUNTED_BACK = 0x0C19;      // second controller = NIC number - port count
constexpr uint16_t BOARD_X550_MACS_FROM_FILES = 0x0C1A;
constexpr uint16_t BOARD_I350_MACS_FROM_FILES = 0x0C1B;

constexpr uint16_t CLEARED_WORD = 0xFFFF;

struct ActionRun {
  const VPD_ADAPTER_ACCESS *Access;
  CUDL_ADAPTER_NODE *List;
  uint32_t NicCount;
  uint16_t Nic;
  NIC_TYPE Type;
  CUDL_ADAPTER *Adapter;
  NAL_ADAPTER_HANDLE Handle;
  NIC_PORT_SET Ports;
  uint32_t VpdOffset;
  uint16_t MacBlock;
  uint16_t BoardId;
  bool Dual;
  bool Import;
  VPD_VALUE_RECORD Values;
  uint8_t Image[VPD_BUFFER_SIZE];
  uint16_t Words[VPD_BUFFER_SIZE / 2];
  MAC_SLOTS Slots;
  char Version[NVM_VERSION_TEXT_SIZE];
  bool Complete;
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

// Opens the adapter at a 0-based list index as the board's second controller.
// An index outside the list, or one of the selected controller's own ports
// (reopening it would close the handle the action works with), gives none.
NAL_ADAPTER_HANDLE OpenSecondController(ActionRun *run, int64_t index) {
  if (index <= 0 || index >= static_cast<int64_t>(run->NicCount)) return 0;
  if (PortSetHolds(run->Ports, static_cast<uint32_t>(index + 1))) return 0;
  CUDL_ADAPTER *adapter = CudlGetAdapterFromList(run->List, static_cast<uint32_t>(index));
  return adapter == nullptr ? 0 : run->Access->Open(adapter);
}

// Boards whose third and fourth LAN addresses are kept in files.
void ReadMacsFromFiles(ActionRun *run) {
  if (run->Import) {
    if (!ImportLanMacs(VPD_INFO_FILE, run->Slots)) {
      printf("Error importing VPD information.\n");
      run->Complete = false;
    }
  } else {
    if (!ReadMacFromDatFile(NIC3_DAT_FILE, run->Slots[2])) {
      printf("Failed to write LAN3 MAC address.\n");
      run->Complete = false;
    }
    if (!ReadMacFromDatFile(NIC4_DAT_FILE, run->Slots[3])) {
      printf("Failed to write LAN4 MAC address.\n");
      run->Complete = false;
    }
  }
  GetAllNics(&run->Ports, run->List);
  run->Ports.Count = VPD_MAX_PORTS;
  run->Ports.Nics[3] = 4;
}

void Require(ActionRun *run, bool done) {
  if (!done) run->Complete = false;
}

void EnableCapability(ActionRun *run, uint32_t wordOffset, uint32_t bit) {
  Require(run, EnableVpdCapability(run->Handle, wordOffset, bit) == NAL_SUCCESS);
}

// The NVM data of the selected controller, and of the board's other
// controller (or files) on dual-controller boards.
void ReadNicData(ActionRun *run) {
  const NAL_ADAPTER_HANDLE handle = run->Handle;
  const uint16_t ports = run->Ports.Count;
  const bool moreNics = ports < run->NicCount;
  switch (run->Type) {
    case NIC_TYPE_X540:
      Require(run, ReadX540NicData(handle, ports, run->Version, run->Slots, false));
      if (run->Dual && moreNics) {
        NAL_ADAPTER_HANDLE second = OpenSecondController(run, ports);
        if (second != 0) {
          Require(run, ReadX540NicData(second, 2, nullptr, run->Slots, true));
          GetAllNics(&run->Ports, run->List);
        }
      }
      break;
    case NIC_TYPE_I350:
      Require(run, ReadI350NicData(handle, ports, run->Version, run->Slots));
      if (run->BoardId == BOARD_I350_MACS_FROM_FILES) {
        ReadMacsFromFiles(run);
      } else if (run->Dual && moreNics) {
        NAL_ADAPTER_HANDLE second = OpenSecondController(run, ports);
        if (second != 0) {
          if (run->BoardId == BOARD_I350_WITH_X710_CHAIN) {
            Require(run, ReadSecondControllerMacs(second, 2, run->Slots));
          } else {
            // The other boards carry the same chain; the version text stays
            // the selected controller's.
            char version[NVM_VERSION_TEXT_SIZE];
            Require(run, ReadX710NicData(second, 2, version, run->Slots, true));
          }
          GetAllNics(&run->Ports, run->List);
        }
      }
      break;
    case NIC_TYPE_X710:
    case NIC_TYPE_XXV710: {
      Require(run, ReadX710NicData(handle, ports, run->Version, run->Slots, false));
      uint32_t capabilityWord = 0;
      if (GetX710CapabilityWord(handle, &capabilityWord))
        EnableCapability(run, capabilityWord, X710_VPD_CAPABILITY_BIT);
      else
        run->Complete = false;
      break;
    }
    case NIC_TYPE_X550:
      Require(run, ReadX550NicData(handle, ports, run->Version, run->Slots, false));
      EnableCapability(run, X550_VPD_CAPABILITY_WORD, X550_VPD_CAPABILITY_BIT);
      if (run->Dual) {
        if (run->BoardId == BOARD_X550_MACS_FROM_FILES) {
          ReadMacsFromFiles(run);
        } else if (moreNics) {
          int64_t index = run->BoardId == BOARD_X550_COUNTED_BACK ? static_cast<int64_t>(run->Nic) - ports : ports;
          NAL_ADAPTER_HANDLE second = OpenSecondController(run, index);
          if (second != 0) {
            Require(run, ReadX550NicData(second, 2, run->Version, run->Slots, true));
            GetAllNics(&run->Ports, run->List);
            printf("Total nLAN = %d \n", run->Ports.Count);
          }
        }
      }
      break;
    case NIC_TYPE_82599:
      Require(run, Read82599NicData(handle, ports, run->Version, run->Slots));
      break;
    case NIC_TYPE_I210:
      Require(run, ReadI210NicData(handle, ports, run->Version, run->Slots));
      EnableCapability(run, I210_VPD_CAPABILITY_WORD, I210_VPD_CAPABILITY_BIT);
      break;
    case NIC_TYPE_E810:
      Require(run, ReadE810NicData(handle, run->MacBlock, ports, run->Version, run->Slots));
      break;
    default:
      break;
  }
}

// Where the VPD image lives on this NIC, and whether it can be written there:
// it must lie inside the NVM, and a pointer read from the NVM must name a place.
bool LocateVpdArea(ActionRun *run) {
  switch (run->Type) {
    case NIC_TYPE_I350: run->VpdOffset = VPD_OFFSET_I350; break;
    case NIC_TYPE_I210: run->VpdOffset = VPD_OFFSET_I210; break;
    case NIC_TYPE_X540: run->VpdOffset = VPD_OFFSET_X540; break;
    case NIC_TYPE_X710:
    case NIC_TYPE_XXV710: run->VpdOffset = VPD_OFFSET_X710; break;
    case NIC_TYPE_82599: run->VpdOffset = VPD_OFFSET_82599; break;
    case NIC_TYPE_X550: {
      run->VpdOffset = VPD_OFFSET_X550_DEFAULT;
      uint16_t pointer = 0;
      if (NalReadEeprom16(run->Handle, NVM_VPD_POINTER_WORD, &pointer) != NAL_SUCCESS || pointer == 0 ||
          pointer == 0xFFFF)
        return false;
      run->VpdOffset = pointer;
      break;
    }
    case NIC_TYPE_E810: {
      uint16_t vpdOffset = 0;
      FindE810VpdTlvs(run->Handle, &run->MacBlock, &vpdOffset);
      run->VpdOffset = vpdOffset;
      if (vpdOffset == 0) return false;
      break;
    }
    default:
      return false;
  }
  uint32_t size = 0;
  if (NalGetEepromSize(run->Handle, &size) == NAL_SUCCESS && size != 0 && run->VpdOffset + VPD_IMAGE_WORDS > size)
    return false;
  return true;
}

void PrintOutcome(const ActionRun &run, NAL_STATUS status, bool clear) {
  if (status != NAL_SUCCESS) {
    PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
    return;
  }
  const uint16_t first = run.Ports.Nics[0];
  const uint16_t last = run.Ports.Count > 0 ? run.Ports.Nics[run.Ports.Count - 1] : run.Nic;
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

// The checksum update commits the change on some families: only its success
// makes the phase a success.
NAL_STATUS FinishWrite(ActionRun *run, NAL_STATUS status) {
  if (status == NAL_SUCCESS) status = NalUpdateEepromChecksum(run->Handle);
  return status;
}

void Clear(ActionRun *run) {
  if (run->Type != NIC_TYPE_X550) NalWriteEeprom16(run->Handle, NVM_VPD_POINTER_WORD, CLEARED_WORD);
  memset(run->Image, 0xFF, sizeof(run->Image));
  if (run->Dual) GetAllNics(&run->Ports, run->List);
  ImageToWords(run);
  NAL_STATUS status = FinishWrite(run, WriteEEpromBuffer(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words));
  Require(run, status == NAL_SUCCESS);
  PrintOutcome(*run, status, true);
}

// The VPD pointer word: a failed write is harmless only when the word holds
// the offset already (a family may keep it read-only).
NAL_STATUS WriteVpdPointer(ActionRun *run) {
  NAL_STATUS status = NalWriteEeprom16(run->Handle, NVM_VPD_POINTER_WORD, static_cast<uint16_t>(run->VpdOffset));
  if (status == NAL_SUCCESS) return status;
  uint16_t current = 0;
  if (NalReadEeprom16(run->Handle, NVM_VPD_POINTER_WORD, &current) == NAL_SUCCESS && current == run->VpdOffset)
    return NAL_SUCCESS;
  return status;
}

// True when the image went into the NVM and the checksum was updated.
bool Write(ActionRun *run) {
  NAL_STATUS status = WriteVpdPointer(run);
  if (status != NAL_SUCCESS) {
    run->Complete = false;
    PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
    return false;
  }
  ReadNicData(run);
  memset(run->Image, 0xFF, sizeof(run->Image));
  BuildVpdImage(run->Image, run->Version, run->Ports.Count, run->Values, run->Slots);
  ImageToWords(run);
  status = NalWriteEepromBuffer16(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words);
  if (status == NAL_NOT_IMPLEMENTED) status = WriteEEpromBuffer(run->Handle, run->VpdOffset, VPD_IMAGE_WORDS, run->Words);
  status = FinishWrite(run, status);
  Require(run, status == NAL_SUCCESS);
  PrintOutcome(*run, status, false);
  return status == NAL_SUCCESS;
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
  bool bin = WriteVpdBinFile(run->Image, VPD_BIN_FILE);
  Require(run, info && bin);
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
  run.Import = import;
  run.Values = values;
  run.Complete = true;

  GetSelectedNicPorts(nicNumber, &run.Ports, list);
  run.NicCount = list == nullptr ? 0 : CudlGetAdapterCount(list);
  if (nicType == NIC_TYPE_NONE || list == nullptr || nicNumber == 0 || nicNumber > run.NicCount) return true;
  run.Adapter = CudlGetAdapterFromList(list, nicNumber - 1u);
  if (run.Adapter == nullptr) return true;

  run.Dual = IsDualControllerBoard(nicNumber, list, &run.BoardId, access);
  run.Handle = access->Open(run.Adapter);

  const bool requested = clear || write || dump || import;
  if (!LocateVpdArea(&run)) {
    if (requested) {
      printf("Error: VPD area not found in NVM of NIC%d.\n", nicNumber);
      run.Complete = false;
    }
    access->Release(run.Adapter);
    return run.Complete;
  }

  if (clear) Clear(&run);

  if (import) {
    if (ImportVpdValues(VPD_INFO_FILE, &run.Values)) {
      write = true;
    } else {
      printf("Not able to import VPD information.\n");
      run.Complete = false;
    }
  }

  bool imageWritten = false;
  if (write) imageWritten = Write(&run);

  if (dump) Dump(&run, imageWritten);

  access->Release(run.Adapter);
  return run.Complete;
}

bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, CUDL_ADAPTER_NODE *list) {
  return RunVpdActionWith(&VpdCudlAdapterAccess, nicNumber, clear, write, dump, import, values, nicType, list);
}
