// The registers the functions of a simulated 10-gigabit controller share:
// EEC (the 82599's EEPROM wire, the X540's commit), FLA (the flash wire), the
// software/firmware semaphores, FWSM, EERD and EEWR, the flash configuration
// and the X540's probe register; the host interface and the side band answer
// their own.
#include "sim/models/tengig/tengig_controller.h"

#include "sim/models/tengig/tengig_hostif.h"

namespace sim::tengig {

// Grant, data-out and commit bits are worked out afresh on each read. A commit whose time has
// passed is finished here, before the done bit is set, so one read both lands the commit and
// reports it.
uint32_t Controller::ReadEec() {
  uint32_t value = eec_ & ~(kEecGrant | kEecDo | kEecUpdateDone | kEecSecondCommit);
  if ((eec_ & kEecRequest) && !faults_.Has("eec-grant-withheld")) value |= kEecGrant;
  if (eeprom_ && eeprom_->DataOut()) value |= kEecDo;
  if (committing_ && now_us() >= commit_done_us_ && !faults_.Hangs(map_->eec)) FinishCommit();
  if (!committing_) value |= kEecUpdateDone;
  if (faults_.Has("second-commit")) value |= kEecSecondCommit;
  return value;
}

// Only the wire, flash-write-control and request bits are kept, so the presence, size and
// address-width bits survive whatever software writes. The flash-update bit is not stored; on the
// X540 it starts a commit.
void Controller::WriteEec(uint32_t value) {
  const uint32_t software = kEecSk | kEecCs | kEecDi | kEecFlashWriteControl | kEecRequest;
  if ((value & kEecRequest) && !(eec_ & kEecRequest)) ++stats().extra["eeprom_requests"];
  eec_ = (eec_ & ~software) | (value & software);
  const bool granted = (eec_ & kEecRequest) && !faults_.Has("eec-grant-withheld");
  if (eeprom_ && granted) {
    // Comparing the cycle count tells an edge that set off a write cycle from plain clocking, so
    // only the former counts as an NVM access.
    const uint64_t cycles = eeprom_->write_cycles();
    eeprom_->Drive(eec_);
    if (eeprom_->write_cycles() != cycles) NoteNvmAccess(true);
  }
  if (p_.kind == Kind::kX540 && (value & kEecFlashUpdate)) StartCommit();
}

// A second request during a running commit is ignored and does not move its end.
void Controller::StartCommit() {
  if (committing_) return;
  committing_ = true;
  commit_done_us_ = now_us() + commit_us_;
}

void Controller::FinishCommit() {
  committing_ = false;
  CommitShadowRam();
}

// The flash-mode bit comes from fla_fixed_ alone, whatever fla_ holds; grant, data-out and busy
// are likewise derived at each read.
uint32_t Controller::ReadFla() {
  uint32_t value = (fla_ & ~(kFlaGrant | kFlaDo | kFlaBusy | kFlaFlashMode)) | fla_fixed_;
  if ((fla_ & kFlaRequest) && !faults_.Has("fla-grant-withheld")) value |= kFlaGrant;
  if (flash_ && flash_->DataOut()) value |= kFlaDo;
  if (faults_.Has("fla-busy")) value |= kFlaBusy;
  return value;
}

void Controller::WriteFla(uint32_t value) {
  const uint32_t software = kFlaSk | kFlaCs | kFlaDi | kFlaRequest;
  // Counts rising clock edges only, with or without the grant.
  if ((value & kFlaSk) && !(fla_ & kFlaSk)) ++stats().extra["fla_clock_pulses"];
  fla_ = (fla_ & ~software) | (value & software);
  const bool granted = (fla_ & kFlaRequest) && !faults_.Has("fla-grant-withheld");
  if (!flash_ || !granted) return;
  // Chip select is active low: a clear bit means the part is selected.
  if (!(fla_ & kFlaCs)) NoteFlashAccess();
  flash_->Drive(fla_);
}

// A false return leaves the offset to the function's own registers. EERD and EEWR are claimed only
// where their port object exists; elsewhere their offsets fall through too.
bool Controller::ReadShared(uint32_t offset, uint32_t *value) {
  if (hostif_ && hostif_->Read(offset, value)) return true;
  if (sideband_ && sideband_->Read(offset, value)) return true;
  if (offset == map_->eec)
    *value = ReadEec();
  else if (offset == map_->fla)
    *value = ReadFla();
  else if (offset == map_->swsm)
    *value = semaphores_.ReadSwsm();
  else if (offset == map_->sw_fw_sync)
    *value = semaphores_.ReadSync();
  else if (offset == map_->fwsm)
    *value = fwsm_;
  else if (offset == map_->function_state)
    *value = 0;
  else if (offset == kRegEerd && eerd_)
    *value = eerd_->Read(now_us());
  else if (offset == kRegEewr && eewr_)
    *value = eewr_->Read(now_us());
  else if (offset == kRegFlop)
    *value = flop_;
  else if (offset == (p_.kind == Kind::kX550 ? kRegFlashConfigX550 : kRegFlashConfig))
    *value = flash_config_;
  else if (offset == kRegProbe && p_.kind == Kind::kX540)
    *value = probe_;
  else if (offset == kRegPortSelection && p_.kind == Kind::kX550)
    *value = PortSelectionWord();
  else
    return false;
  return true;
}

// Registers software cannot change still return true, so the value is dropped here instead of
// being stored among the function's plain registers.
bool Controller::WriteShared(uint32_t offset, uint32_t value) {
  if (hostif_ && hostif_->Write(offset, value)) return true;
  if (sideband_ && sideband_->Write(offset, value)) return true;
  if (offset == map_->eec)
    WriteEec(value);
  else if (offset == map_->fla)
    WriteFla(value);
  else if (offset == map_->swsm)
    semaphores_.WriteSwsm(value);
  else if (offset == map_->sw_fw_sync) {
    // A new hold of the EEPROM bit starts a new frame of NVM accesses.
    if (!(semaphores_.sync() & kSyncEeprom) && (value & kSyncEeprom)) hold_writes_ = 0;
    semaphores_.WriteSync(value);
  } else if (offset == map_->fwsm || offset == map_->function_state)
    return true;
  else if (offset == kRegEerd && eerd_)
    eerd_->Write(value, now_us());
  else if (offset == kRegEewr && eewr_)
    eewr_->Write(value, now_us());
  else if (offset == kRegFlop)
    flop_ = value;
  else if (offset == (p_.kind == Kind::kX550 ? kRegFlashConfigX550 : kRegFlashConfig))
    return true;
  else if (offset == kRegProbe && p_.kind == Kind::kX540) {
    // The write is claimed either way; without probe_writable_ the old value stays.
    if (probe_writable_) probe_ = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace sim::tengig
