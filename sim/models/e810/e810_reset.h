// Resets of the simulated E810: the core, global and EMP resets the driver
// triggers through 0xB8190 (controller-wide) and the PF reset of 0x91000 (one
// function), with the status registers a driver polls while they run.
//
//   0xB8190  bits 0-2 core, global, EMP reset request (self-clearing)
//   0xB8180  bits 5:0 the reset delay the driver adds to its poll (0 here)
//   0xB8188  bits 1:0 non-zero while a core, global or EMP reset runs
//   0xB6008  0x33B once every reset process is done, 0 while one runs
//   0x91000  bit 0 PF reset request; clears when that function's reset is done
//   0xB612C  read by the driver to post its request (reads 0)
//
// A controller-wide reset takes 200 ms, a PF reset 10 ms of virtual time.
// When a reset completes the controller drops what it resets: every
// function's queues and the firmware's volatile state for a controller-wide
// reset, the function's own queues for a PF reset; an EMP reset also
// restarts the firmware from the banks the NVM's control word names. Fault
// "reset-hang": a reset that starts never completes (with "ms": completes
// that much later). The firmware's update-with-EMP-reset command starts an
// EMP reset as the register does.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"

namespace sim::e810 {

constexpr uint64_t kControllerResetUs = 200000;
constexpr uint64_t kPfResetUs = 10000;

class ResetUnit {
 public:
  ResetUnit(size_t functions, aq::FaultSet *faults, ControllerStats *stats);

  // A register of the reset block for a function; false for any other.
  bool Read(uint32_t function, uint32_t offset, uint64_t now_us, uint32_t *value);
  bool Write(uint32_t function, uint32_t offset, uint32_t value, uint64_t now_us);

  // A reset that completed by now: kAll for a controller-wide one, else the
  // function whose PF reset completed. Each completion is reported once.
  static constexpr uint32_t kAll = 0xFFFFFFFF;
  static constexpr uint32_t kAllEmp = 0xFFFFFFFE;  // a controller-wide one with an EMP reset among it
  std::vector<uint32_t> TakeCompleted(uint64_t now_us);

  // Kinds of a controller-wide reset (bits of 0xB8190).
  static constexpr int kCore = 0, kGlobal = 1, kEmp = 2;
  void StartControllerReset(int kind, uint64_t now_us);

  void PowerCycle();
  bool ControllerResetRunning(uint64_t now_us) const;

 private:
  bool Hangs() const;
  uint64_t Late() const;
  aq::FaultSet *faults_;
  ControllerStats *stats_;
  bool controller_reset_ = false;
  bool emp_ = false;
  uint64_t controller_done_us_ = 0;
  std::vector<bool> pf_reset_;
  uint32_t pf_resets_running_ = 0;  // how many of pf_reset_ are set
  std::vector<uint64_t> pf_done_us_;
};

}  // namespace sim::e810
