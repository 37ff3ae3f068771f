// One opened X550EM port on a bench of its device ID, with the model's views
// the X550EM device tests compare against: the internal PHY's sideband
// registers, the external copper PHY, the port's registers.
#pragma once

#include <cstdint>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {

constexpr uint32_t kSpeed10G = 0x80, kSpeed1G = 0x20;
constexpr uint32_t kSbLinkCtrl1 = 0x420C, kSbFlx = 0x5054;

class X550EmPortTest : public TengigTest {
 protected:
  // Opens port `port` of a two-port X550-family controller of device ID
  // `device` (`mac_type` does not reach the machine: the bench names the
  // controller by its device ID alone).
  ixgbe_hw *OpenPort(uint16_t device, NAL_MAC_TYPE mac_type, uint32_t port = 0, json extra = json::object(),
                     json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kX550);
    layout.device = device;
    layout.extra = {{"nvm_size_code", 6}};
    for (auto &[key, value] : extra.items()) layout.extra[key] = value;
    layout.faults = std::move(faults);
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open(port);
    EXPECT_NE(h, 0u);
    handle_ = h;
    port_ = port;
    return h ? const_cast<ixgbe_hw *>(_NalIxgbeGetHw(h)) : nullptr;
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  sim::tengig::Function &Port() { return Ctl().function(port_); }
  // The port's own copy of an internal-PHY register.
  uint32_t Sb(uint32_t reg) { return Ctl().sideband()->Get(0, reg + (port_ ? 0x4000 : 0)); }
  void SetSb(uint32_t reg, uint32_t value) { Ctl().sideband()->Set(0, reg + (port_ ? 0x4000 : 0), value); }
  uint64_t Restarts() { return Extra("sideband_an_restarts"); }
  void ExpectNothingHeld() { EXPECT_EQ(Ctl().semaphores().sync() & 0x80001C0Fu, 0u); }

  NAL_ADAPTER_HANDLE handle_ = 0;
  uint32_t port_ = 0;
};

}  // namespace tengigtest
