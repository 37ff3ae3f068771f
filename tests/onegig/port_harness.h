// One port of a simulated 1-gigabit controller with the model keys a PHY or
// link test needs, opened, and its registers read through the adapter.
#pragma once

#include <string>

#include "adapters/module0/e1000_api.h"
#include "tests/onegig/harness.h"

namespace onegigtest {

class OneGigPortTest : public OneGigTest {
 protected:
  // One port of `model` ("i350" or "i210") with these keys, opened; its
  // hardware structure.
  e1000_hw *OpenPort(const std::string &model, json extra = json::object(), json faults = json::array()) {
    Controller c;
    c.model = model;
    c.device = model == "i350" ? kI350 : kI210;
    c.ports = 1;
    c.extra = std::move(extra);
    c.faults = std::move(faults);
    Boot(c);
    handle_ = Open(0);
    EXPECT_NE(handle_, 0u);
    return _NalI8254xGetHw(handle_);
  }
  uint32_t Register(uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(NalReadMacRegister32(handle_, offset, &value), 0u);
    return value;
  }
  uint16_t PhyRegister(uint32_t reg) {
    uint16_t value = 0;
    EXPECT_EQ(NalReadPhyRegister16(handle_, reg, &value), 0u);
    return value;
  }
  NAL_ADAPTER_HANDLE handle_ = 0;
};

}  // namespace onegigtest
