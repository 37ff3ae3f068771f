// The over-temperature slot of the 10-gigabit boards that have one: the X540
// and X550 MAC's thermal sensor (only when the firmware watches it), the
// firmware-managed copper PHY of the X553, and the external 10GBASE-T PHY of
// the X550EM copper ports. Each board is asked first while cool, then with
// its PHY reporting over-temperature.
#include <gtest/gtest.h>

#include "adapters/module3/ixgbe_i.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

using CheckOverheatingFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint8_t *);
constexpr uint32_t kFwsmSensorWatched = 0x1;

struct OverheatingCase {
  const char *name;
  Kind kind;
  bool large_nvm;       // the X550EM boards come with their 64 Kword NVM
  bool sensor_watched;  // FWSM bit 0: the firmware watches the MAC's thermal sensor
  CheckOverheatingFn installed;
  uint8_t hot_flag;  // what the slot says with the PHY over temperature
};
void PrintTo(const OverheatingCase &c, std::ostream *os) { *os << c.name; }

class Overheating : public TengigTest, public ::testing::WithParamInterface<OverheatingCase> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpenRow(const OverheatingCase &row) {
    ControllerLayout layout = TengigLayout(row.kind);
    if (row.large_nvm) layout.extra = {{"nvm_size_code", 6}};
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    EXPECT_NE(h, 0u);
    if (!h) return h;
    auto &c = *static_cast<sim::tengig::Controller *>(Model());
    c.set_fwsm(row.sensor_watched ? (c.fwsm() | kFwsmSensorWatched) : (c.fwsm() & ~kFwsmSensorWatched));
    return h;
  }
  static CheckOverheatingFn Slot(NAL_ADAPTER_HANDLE h) {
    return (CheckOverheatingFn)((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalCheckOverheating;
  }
};

TEST_P(Overheating, AnswersWithAndWithoutTheAlarm) {
  const OverheatingCase &row = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpenRow(row);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Slot(h), row.installed);

  uint8_t flag = 0xAA;
  EXPECT_EQ(Slot(h)(h, &flag), NAL_SUCCESS);
  EXPECT_EQ(flag, 0) << "a cool board";

  AddFault({{"kind", "phy-overtemp"}});
  flag = 0xAA;
  EXPECT_EQ(Slot(h)(h, &flag), NAL_SUCCESS);
  EXPECT_EQ(flag, row.hot_flag) << "the PHY over temperature";

  EXPECT_EQ(Slot(h)(h, nullptr), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Slot(h)(0, &flag), NAL_INVALID_ADAPTER_HANDLE);
}

constexpr Kind kX553FirmwarePhy = {"X553", "x550", 0x15E4, 0x30006, 0x60000000u, 0x55B};
constexpr Kind kX550EmCopper = {"X550EmT", "x550", 0x15AD, 0x30005, 0x60000000u, 0x55B};

INSTANTIATE_TEST_SUITE_P(
    Boards, Overheating,
    ::testing::Values(OverheatingCase{"X540Watched", kX540, false, true, _NalIxgbeCheckOverheating, 1},
                      OverheatingCase{"X540Unwatched", kX540, false, false, _NalIxgbeCheckOverheating, 0},
                      OverheatingCase{"X550Watched", kX550, false, true, _NalIxgbeCheckOverheating, 1},
                      OverheatingCase{"X553FirmwarePhy", kX553FirmwarePhy, true, false, _NalIxgbeCheckOverheating, 1},
                      OverheatingCase{"X550EmCopperPhy", kX550EmCopper, true, false, _NalX550EmTCheckOverheating, 1}),
    [](const ::testing::TestParamInfo<OverheatingCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
