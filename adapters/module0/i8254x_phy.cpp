// NAL module 0: the PHY slots: PHY address and identifier, plain and paged
// PHY register access, the page-register check, the I354 mPHY, the SFP
// module's EEPROM, the wake-up pages of the PHY, the PHY reset, and the
// I354's NVM init sequence for its mPHY.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/device_phy.h"
#include "src/base/nalstatus.h"

namespace {

constexpr NAL_DEBUG_MASK kResetMask = NAL_DEBUG_RESET;
constexpr NAL_DEBUG_MASK kPhyErrorMask = NAL_DEBUG_HARDWARE_CODE;
constexpr NAL_DEBUG_MASK kWakeupMask = NAL_DEBUG_HARDWARE_CODE | NAL_DEBUG_PHY_READ | NAL_DEBUG_PHY_WRITE;
// All ones lies outside the 0 to 31 range _NalI8254xSetPhyAddress accepts, so a caller can tell it
// from an address.
constexpr uint32_t kNoPhyAddress = 0xFFFFFFFF;
constexpr uint32_t kWakeupPage = 800, kHostWakeupPage = 801;
// Each value is the page number shifted left by 5: 769 gives 0x6020, 800 gives 0x6400 and 801
// gives 0x6420.
constexpr uint16_t kPage769Select = 0x6020, kPage800Select = 0x6400, kPage801Select = 0x6420;
constexpr uint16_t kWakeupEnableBits = 0x30, kWakeupAccessBit = 0x4;
// Register 17 has two roles: on page 769 it holds the enable bits, on pages 800 and 801 it takes
// the number of the register wanted, whose data then passes through register 18.
constexpr uint32_t kWakeupControlReg = 17, kWakeupDataReg = 18;

bool IsPagedM88(uint32_t id) {
  return id == M88E1111_I_PHY_ID || id == M88E1112_E_PHY_ID || id == I347AT4_E_PHY_ID || id == M88E1340M_E_PHY_ID ||
         id == M88E1543_E_PHY_ID || id == M88E1512_E_PHY_ID;
}

// The paged access of the M88 PHYs: registers 29-31 through page register 29
// (6-bit page), the others through page register 22 (8-bit page); the page
// register is given back its value afterwards.
NAL_STATUS M88PagedAccess(e1000_hw *hw, uint32_t page, uint32_t reg, uint16_t *value, bool read) {
  if (reg > 31) return 1;
  const uint32_t page_reg = reg >= 29 ? M88E1000_PHY_PAGE_SELECT : M88E1543_PAGE_ADDR;
  // Page 0x45 becomes 5 for register 30 but stays 0x45 for register 20.
  const uint16_t page_value = static_cast<uint16_t>(reg >= 29 ? (page & 0x3F) : (page & 0xFF));
  uint16_t saved = 0;
  // The current page is saved before the first write; if it cannot be read, nothing has changed
  // yet.
  if (e1000_read_phy_reg(hw, page_reg, &saved)) return NAL_HARDWARE_FAILURE;
  int32_t ret = e1000_write_phy_reg(hw, page_reg, page_value);
  if (ret) return NAL_HARDWARE_FAILURE;
  ret = read ? e1000_read_phy_reg(hw, reg, value) : e1000_write_phy_reg(hw, reg, *value);
  // Runs even when the access failed, so later plain accesses meet the page they expect; the
  // access result stays in ret, and either failure fails the call.
  const int32_t restored = e1000_write_phy_reg(hw, page_reg, saved);
  return (ret || restored) ? NAL_HARDWARE_FAILURE : NAL_SUCCESS;
}

// One register of the current page. The oldest MACs drive their PHY pins
// only once CTRL_EXT says so; the PHY parameters must be known first.
NAL_STATUS PhyAccess(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value, bool read) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_82543_2)
    E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) | 0x0F10);
  if (_NalI8254xInitPhyParams(Handle) != NAL_SUCCESS) return NAL_HARDWARE_FAILURE;
  const int32_t ret = read ? e1000_read_phy_reg(hw, Register, Value) : e1000_write_phy_reg(hw, Register, *Value);
  return ret == E1000_SUCCESS ? NAL_SUCCESS : NAL_HARDWARE_FAILURE;
}

// Picks the paging method from the PHY type and identifier, so the identification must run first.
// The BM wake-up pages need their own sequence, the listed M88 parts switch a page register, the
// I210 and I225 take the page inside the offset, and the rest use the generic routines. On a write
// Value is only read.
NAL_STATUS PagedAccess(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value, bool read) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  _NalI8254xInitPhyParams(Handle);
  if (hw->phy.type == e1000_phy_bm && (Page == kWakeupPage || Page == kHostWakeupPage)) {
    const NAL_STATUS status = _NalI8254xAccessPhyWakeupRegister(Handle, Register, Value, read, Page == kHostWakeupPage);
    if (status != NAL_SUCCESS)
      NalDebugPrint(NAL_DEBUG_PHY_READ, "FAILED to read PHY Register Page %d, offset 0x%08x\n", Page, Register);
    else
      NalDebugPrint(NAL_DEBUG_PHY_READ, "Read PHY Register Page %d, offset 0x%08x = 0x%04x\n", Page, Register, *Value);
    return status;
  }
  if (hw->phy.type == e1000_phy_m88 && IsPagedM88(hw->phy.id)) return M88PagedAccess(hw, Page, Register, Value, read);
  if ((hw->phy.type == e1000_phy_i210 && hw->phy.id == I210_I_PHY_ID) ||
      (hw->phy.type == e1000_phy_i225 && hw->phy.id == I225_I_PHY_ID)) {
    // Page goes in the upper half and register in the lower: page 2, register 16 gives 0x20010. A
    // register above 0xFFFF would run into the page bits.
    const uint32_t offset = (Page << 16) | Register;
    const int32_t ret = read ? e1000_read_phy_reg(hw, offset, Value) : e1000_write_phy_reg(hw, offset, *Value);
    return ret ? NAL_HARDWARE_FAILURE : NAL_SUCCESS;
  }
  return read ? _NalGenericReadPhyRegisterPage16(Handle, Page, Register, Value)
              : _NalGenericWritePhyRegisterPage16(Handle, Page, Register, *Value);
}

}  // namespace

// Identifies the PHY once and keeps the result in hw->phy, so the other methods can call it before
// each use. A nonzero id together with a known type counts as done; _NalI8254xPerformHardwareReset
// clears both to force a new identification. After a failure id is 0, the mark that callers test
// for no PHY.
NAL_STATUS _NalI8254xInitPhyParams(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->phy.id != 0 && hw->phy.type != e1000_phy_unknown) return NAL_SUCCESS;
  if (e1000_init_phy_params(hw) == E1000_SUCCESS) return NAL_SUCCESS;
  // An identifier the set-up did not take (all ones from an empty bus) is no
  // PHY.
  hw->phy.id = 0;
  return NAL_HARDWARE_FAILURE;
}

// The identification status is dropped because id carries the same answer: 0 means no PHY, and
// address 0 stays a valid result.
uint32_t _NalI8254xGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return kNoPhyAddress;
  _NalI8254xInitPhyParams(Handle);
  return hw->phy.id == 0 ? kNoPhyAddress : hw->phy.addr;
}

NAL_STATUS _NalI8254xSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Addresses are five bits wide; 32 or more leaves the stored address as it was, and the call
  // still returns success.
  if (Address < 32) hw->phy.addr = Address;
  return NAL_SUCCESS;
}

// Success does not mean a PHY was found: with none identified the call still succeeds and hands
// out 0, so callers must check the value.
NAL_STATUS _NalI8254xGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || !PhyId) return 1;
  _NalI8254xInitPhyParams(Handle);
  *PhyId = hw->phy.id;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  return PhyAccess(Handle, Register, Value, true);
}

NAL_STATUS _NalI8254xWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return PhyAccess(Handle, Register, &Value, false);
}

NAL_STATUS _NalI8254xReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) {
  return PagedAccess(Handle, Page, Register, Value, true);
}

NAL_STATUS _NalI8254xWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) {
  return PagedAccess(Handle, Page, Register, &Value, false);
}

// Tells whether a write to Register would switch the PHY page and, if so, turns the raw register
// value in place into the page number. It uses the PHY type as it stands, without identifying the
// PHY first, and a false answer leaves Value alone.
bool _NalI8254xIsPhyPageRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || !Value) return false;
  switch (hw->phy.type) {
    case e1000_phy_m88:
      if (Register == M88E1543_PAGE_ADDR) {
        *Value &= 0xFF;
        return true;
      }
      if (Register == M88E1000_PHY_PAGE_SELECT) {
        *Value &= 0x3F;
        return true;
      }
      return false;
    case e1000_phy_i210:
      return Register == GS40G_PAGE_SELECT;
    default:
      // The page sits above the low five bits, so 0x6400 becomes 800.
      if (Register != IGP01E1000_PHY_PAGE_SELECT) return false;
      *Value = static_cast<uint16_t>(*Value >> 5);
      return true;
  }
}

NAL_STATUS _NalI354ReadMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t *Value, uint8_t) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (e1000_read_phy_reg_mphy(hw, Register, Value) != E1000_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE | NAL_DEBUG_PHY_READ, "Could not read mPHY data\n");
    return NAL_MPHY_READ_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI354WriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (e1000_write_phy_reg_mphy(hw, Register, Value, Flag != 0) != E1000_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE | NAL_DEBUG_PHY_READ, "Could not write mPHY data\n");
    return NAL_MPHY_WRITE_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  return e1000_read_sfp_data_byte(hw, Address, Value) == E1000_SUCCESS ? NAL_SUCCESS : NAL_SFP_EEPROM_ACCESS_FAILED;
}

NAL_STATUS _NalI8254xWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  return e1000_write_sfp_data_byte(hw, Address, Value) == E1000_SUCCESS ? NAL_SUCCESS : NAL_SFP_EEPROM_ACCESS_FAILED;
}

// Reaches a register on page 800 or 801 in three stages: open access through register 17 of page
// 769, select the wake-up page and write the register number to its register 17, then move the
// data through register 18. The page select and register 17 are shared state, so the whole
// sequence runs under one acquire of the PHY.
NAL_STATUS _NalI8254xAccessPhyWakeupRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value, bool Read,
                                             bool Host) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->phy.ops.acquire(hw)) {
    NalDebugPrint(kWakeupMask, "Couldnt acquire PHY\n");
    return NAL_HARDWARE_FAILURE;
  }
  // Stays a failure until the last step succeeds, so each break reports an error without setting
  // one.
  NAL_STATUS status = NAL_HARDWARE_FAILURE;
  uint16_t enable = 0;
  // The single-pass loop gives each failed step one way out, to the restore and release below; a
  // return in here would leave the PHY held.
  do {
    if (e1000_write_phy_reg_mdic(hw, IGP01E1000_PHY_PAGE_SELECT, kPage769Select)) break;
    if (e1000_read_phy_reg_mdic(hw, kWakeupControlReg, &enable)) {
      NalDebugPrint(kWakeupMask, "Couldnt read PHY page 769\n");
      break;
    }
    // The original stays in enable for the restore. With 0x0031 read, 0x0001 is written first,
    // then 0x0005, and 0x0031 goes back at the end.
    const uint16_t cleared = static_cast<uint16_t>(enable & ~kWakeupEnableBits);
    if (e1000_write_phy_reg_mdic(hw, kWakeupControlReg, cleared)) {
      NalDebugPrint(kWakeupMask, "Couldnt clear PHY page 769 bit 4\n");
      break;
    }
    if (e1000_write_phy_reg_mdic(hw, kWakeupControlReg, static_cast<uint16_t>(cleared | kWakeupAccessBit))) {
      NalDebugPrint(kWakeupMask, "Couldnt write PHY page 769 bit 2\n");
      break;
    }
    if (e1000_write_phy_reg_mdic(hw, IGP01E1000_PHY_PAGE_SELECT, Host ? kPage801Select : kPage800Select)) break;
    if (e1000_write_phy_reg_mdic(hw, kWakeupControlReg, static_cast<uint16_t>(Register))) {
      NalDebugPrint(kWakeupMask, "Couldnt write address opcode to page 800\n");
      break;
    }
    const int32_t ret = Read ? e1000_read_phy_reg_mdic(hw, kWakeupDataReg, Value)
                             : e1000_write_phy_reg_mdic(hw, kWakeupDataReg, *Value);
    if (ret) {
      NalDebugPrint(kWakeupMask, "Couldnt read data value from page 800\n");
      break;
    }
    status = NAL_SUCCESS;
  } while (false);
  // Page 769 gets its enable bits back whatever happened in between.
  e1000_write_phy_reg_mdic(hw, IGP01E1000_PHY_PAGE_SELECT, kPage769Select);
  // A failed restore fails the whole call, even if the data was already moved.
  if (e1000_write_phy_reg_mdic(hw, kWakeupControlReg, enable)) {
    NalDebugPrint(kWakeupMask, "Couldnt clear PHY page 769 bit 2\n");
    status = NAL_HARDWARE_FAILURE;
  }
  hw->phy.ops.release(hw);
  return status;
}

NAL_STATUS _NalI8254xResetPhy(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  _NalI8254xInitPhyParams(Handle);
  // No PHY known: nothing to reset, which the module cannot do here.
  if (hw->phy.id == 0) return NAL_NOT_IMPLEMENTED;
  NalDebugPrint(kResetMask, "Calling into shared code to reset the PHY\n");
  uint32_t level = 0;
  // The level variable links the push to the pop, so no return may come between them.
  NalPushDebugMaskIfEnabled(kResetMask, kPhyErrorMask, &level, 0);
  const int32_t ret = e1000_phy_hw_reset(hw);
  NalPopDebugMaskIfEnabled(kResetMask, level);
  if (ret == E1000_SUCCESS) return NAL_SUCCESS;
  if (ret == E1000_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  return NAL_ADAPTER_RESET_FAILED;
}

// ---- the I354's NVM init sequence for its mPHY --------------------------------------------------

namespace {

constexpr uint32_t kWordMphyInitPointer = 0x27;
constexpr uint16_t kRecordAddress = 9, kRecordData = 900;
constexpr uint32_t kRecordWords = 3;
// Bits 14 and 15 act as a marker only when both are set; one alone stays part of the address.
constexpr uint32_t kAddressNoOverride = 0xC000;
constexpr uint32_t kMphyGbeControl = 0x50000000;
constexpr uint32_t E1000_MPHY_ADDR_CTRL_REG = 0x24;

// The line override goes with an mPHY write unless the address has both
// bits 14 and 15 set, which are then taken off the address.
void MphyWriteTarget(uint32_t address, uint32_t *target, uint8_t *override) {
  *override = (address & kAddressNoOverride) == kAddressNoOverride ? 0 : 1;
  *target = *override ? address : address & ~kAddressNoOverride;
}

// One step of the sequence: kind says whether value is an mPHY address or the data for the address
// before it; other kinds are skipped.
struct InitRecord {
  uint16_t kind;
  uint32_t value;  // high << 16 | low
};

// Reads the low word before the high one: the words 9, 0x0004, 0x4000 give kind 9 and value
// 0x40000004. The record is filled only after all three reads succeed.
NAL_STATUS ReadRecord(NAL_ADAPTER_HANDLE Handle, uint32_t word, InitRecord *record) {
  uint16_t words[kRecordWords] = {};
  for (uint32_t i = 0; i < kRecordWords; i++) {
    const NAL_STATUS status = NalReadEeprom16(Handle, word + i, &words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  record->kind = words[0];
  record->value = ((uint32_t)words[2] << 16) | words[1];
  return NAL_SUCCESS;
}

}  // namespace

// Walks the NVM list and issues one mPHY write per address and data pair, in list order. It stops
// at the first failed read or write, and writes already made are not undone.
NAL_STATUS _NalI354ApplyNvmInitSequence(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint16_t pointer = 0, length = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kWordMphyInitPointer, &pointer);
  if (status != NAL_SUCCESS) return status;
  if (pointer == 0 || pointer == 0xFFFF) return NAL_SUCCESS;
  status = NalReadEeprom16(Handle, pointer, &length);
  if (status != NAL_SUCCESS) return status;
  // Records of three words (kind, low, high) follow the length and one
  // further word; an address record followed by a data record is one write.
  const uint32_t end = (uint32_t)pointer + 2 + length;
  NAL_STATUS last = NAL_SUCCESS;
  // With pointer 0x100 and length 12, records start at 0x102 and end is 0x10E: four records, or
  // two writes when they pair up. The sums are 32 bits wide, so a high pointer does not wrap.
  uint32_t word = (uint32_t)pointer + 2;
  // Only whole records are read; one or two words left over are ignored.
  while (word + kRecordWords <= end) {
    InitRecord record;
    status = ReadRecord(Handle, word, &record);
    if (status != NAL_SUCCESS) return status;
    word += kRecordWords;
    if (record.kind != kRecordAddress) continue;
    uint32_t address = 0;
    uint8_t override = 0;
    // Record value 0x4000C004 gives address 0x40000004 without the override; 0x40004004 has only
    // bit 14 set and passes unchanged with it.
    MphyWriteTarget(record.value, &address, &override);
    // Comes before the data record is looked at, so the MAC register is written even when no data
    // follows.
    if (address == kMphyGbeControl) NalWriteMacRegister32(Handle, E1000_MPHY_ADDR_CTRL_REG, kMphyGbeControl);
    if (word + kRecordWords > end) break;
    InitRecord data;
    status = ReadRecord(Handle, word, &data);
    if (status != NAL_SUCCESS) return status;
    // The position still points at this record, so the next pass reads it again as a first record;
    // of two addresses in a row, the second one counts.
    if (data.kind != kRecordData) continue;
    word += kRecordWords;
    last = NalWriteMphyRegister(Handle, address, data.value, override);
    if (last != NAL_SUCCESS) return last;
  }
  return last;
}

// The mPHY's set-up: GbE mode, then the mPHY's register 4, then the MAC's
// mPHY control register.
NAL_STATUS _NalI354InitializeMphy(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  constexpr uint32_t kInitAddress = 0x40000004, kInitData = 0x600770;
  NAL_STATUS status = NalSetMphyGbeMode(Handle);
  if (status != NAL_SUCCESS) return status;
  uint32_t address = 0;
  uint8_t override = 0;
  MphyWriteTarget(kInitAddress, &address, &override);
  status = NalWriteMphyRegister(Handle, address, kInitData, override);
  if (status != NAL_SUCCESS) return status;
  return NalWriteMacRegister32(Handle, E1000_MPHY_ADDR_CTRL_REG, kMphyGbeControl);
}

// Fills the PHY part of the adapter's function table. The mPHY slots are written for all types,
// null unless the part is an I354, so no earlier value survives.
void _NalI8254xSetupPhySlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  f->NalResetPhy = _NalI8254xResetPhy;
  f->NalGetPhyAddress = _NalI8254xGetPhyAddress;
  f->NalSetPhyAddress = _NalI8254xSetPhyAddress;
  f->NalGetPhyId = _NalI8254xGetPhyId;
  f->NalReadPhyRegister16 = _NalI8254xReadPhyRegister16;
  f->NalWritePhyRegister16 = _NalI8254xWritePhyRegister16;
  f->NalReadPhyRegister16Ex = _NalI8254xReadPhyRegister16Ex;
  f->NalWritePhyRegister16Ex = _NalI8254xWritePhyRegister16Ex;
  f->NalIsPhyPageRegister = NalGenericSlot(_NalI8254xIsPhyPageRegister);
  f->NalReadI2CEeprom8 = _NalI8254xReadI2CEeprom8;
  f->NalWriteI2CEeprom8 = _NalI8254xWriteI2CEeprom8;
  const bool mphy = type == NAL_MAC_TYPE_I354;
  f->NalReadMphyRegister = mphy ? _NalI354ReadMphyRegister : nullptr;
  f->NalWriteMphyRegister = mphy ? _NalI354WriteMphyRegister : nullptr;
  f->NalApplyNvmInitSequence = mphy ? NalGenericSlot(_NalI354ApplyNvmInitSequence) : nullptr;
  f->NalInitializeMphy = mphy ? NalGenericSlot(_NalI354InitializeMphy) : nullptr;
  // GbE mode's two mPHY writes are known by their addresses only: the slot
  // stays empty, and so the mPHY set-up above answers "Not Implemented".
  f->NalSetMphyGbeMode = nullptr;
}
