/*
 * Reaches PHY registers in two ways: by MDIO cycles driven directly through a command and a data
 * register, and by admin queue commands that leave the access to the firmware. The direct cycles
 * share one pattern: write the command word, poll until its busy bit clears, then use the data
 * register. The register pair is picked by hw->mdio_port, so that must be set before a cycle
 * starts. The generic read and write choose the clause by board, and the LED blink is built on the
 * clause-45 cycles.
 */
#include "adapters/module5/i40e_phy.h"

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"

namespace {

constexpr uint32_t kMdioCommand = 0x8818C;
constexpr uint32_t kMdioData = 0x8819C;
constexpr uint32_t kPhyAddresses = 0x881C0;
constexpr uint32_t kMdioBusy = 0x40000000u;
constexpr uint32_t kMdioPolls = 1000;
constexpr uint32_t kMdioPollUs = 10;
// The clause-22 codes are combined with the PHY address before the shift, the clause-45 codes are
// already in their final position. Either way bit 30, the busy bit, ends up set in the command
// word.
constexpr uint32_t kC22Read = 0x2C0;
constexpr uint32_t kC22Write = 0x2A0;
constexpr uint32_t kC45Address = 0xC0000000u;
constexpr uint32_t kC45Read = 0xCC000000u;
constexpr uint32_t kC45Write = 0xC4000000u;
constexpr uint16_t kOpSetPhyRegister = 0x0628;
constexpr uint16_t kOpGetPhyRegister = 0x0629;
constexpr uint8_t kLedDevice = 30;
constexpr uint16_t kLedRegisterFirst = 0xC430;
constexpr uint16_t kLedOn = 0x100;

uint32_t Command(i40e_hw *hw) { return kMdioCommand + 4u * hw->mdio_port; }
uint32_t Data(i40e_hw *hw) { return kMdioData + 4u * hw->mdio_port; }

// Waits before each poll, at most 1000 times 10 us, so about 10 ms plus the register reads. The
// text only tells the log which step gave up; the status is the same for all callers.
i40e_status WaitIdle(i40e_hw *hw, const char *failure) {
  for (uint32_t i = 0; i < kMdioPolls; ++i) {
    i40e_usec_delay(hw, kMdioPollUs);
    if (!(rd32(hw, Command(hw)) & kMdioBusy)) return I40E_SUCCESS;
  }
  i40e_debug(hw, I40E_DEBUG_PHY, "%s", failure);
  return I40E_ERR_TIMEOUT;
}

constexpr char kCantWrite[] = "PHY: Can't write command to external PHY.\n";
constexpr char kCantRead[] = "PHY: Can't read register value from external PHY.\n";

// First half of a clause-45 access: latches the register number that the following read or write
// command applies to. PHY 1, page 30, register 0xC430 gives 0xC03EC430.
i40e_status AddressCycle(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr) {
  wr32(hw, Command(hw), reg | ((((uint32_t)phy_addr << 5) | page) << 16) | kC45Address);
  return WaitIdle(hw, kCantWrite);
}

// Common body of the set and get commands. The value pointer is an input for set and an output for
// get, and it must not be null for either.
i40e_status PhyRegisterCommand(i40e_hw *hw, uint16_t opcode, uint8_t phy_select, uint8_t dev_addr, bool page_change,
                               bool set_mdio, uint8_t mdio_num, uint32_t reg, uint32_t *value,
                               i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  ice_desc_set_u8(&desc, 16, phy_select);
  ice_desc_set_u8(&desc, 17, dev_addr);
  uint8_t flags = page_change ? 0 : 1;
  if (set_mdio && phy_select == I40E_PHY_SELECT_EXTERNAL) {
    if (hw->flags & I40E_HW_FLAG_AQ_PHY_ACCESS_EXTENDED)
      flags = (uint8_t)(flags + (mdio_num & 3) * 4 + 2);
    else
      i40e_debug(hw, I40E_DEBUG_PHY, "MDIO I/F number selection not supported by current FW version.\n");
  }
  ice_desc_set_u8(&desc, 18, flags);
  ice_desc_set_u32(&desc, 20, reg);
  if (opcode == kOpSetPhyRegister) ice_desc_set_u32(&desc, 24, *value);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS && opcode == kOpGetPhyRegister) *value = ice_desc_u32(&desc, 24);
  return status;
}

}  // namespace

i40e_status i40e_read_phy_register_clause22(i40e_hw *hw, uint16_t reg, uint8_t phy_addr, uint16_t *value) {
  // PHY 1, register 2 gives (0x2C1 << 5 | 2) << 16 = 0x58220000.
  wr32(hw, Command(hw), ((((uint32_t)phy_addr | kC22Read) << 5) | reg) << 16);
  i40e_status status = WaitIdle(hw, kCantWrite);
  // Read data arrives in the upper half of the data register, whereas data to write goes into the
  // lower half.
  if (status == I40E_SUCCESS) *value = (uint16_t)(rd32(hw, Data(hw)) >> 16);
  return status;
}

i40e_status i40e_write_phy_register_clause22(i40e_hw *hw, uint16_t reg, uint8_t phy_addr, uint16_t value) {
  // The data must be in place first, because the command write starts the cycle.
  wr32(hw, Data(hw), value);
  wr32(hw, Command(hw), ((((uint32_t)phy_addr | kC22Write) << 5) | reg) << 16);
  return WaitIdle(hw, kCantWrite);
}

i40e_status i40e_read_phy_register_clause45(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr,
                                            uint16_t *value) {
  i40e_status status = AddressCycle(hw, page, reg, phy_addr);
  if (status) return status;
  // The register number is not repeated: the PHY uses the one latched by the address cycle.
  wr32(hw, Command(hw), ((((uint32_t)phy_addr << 5) | page) << 16) | kC45Read);
  status = WaitIdle(hw, kCantRead);
  if (status == I40E_SUCCESS) *value = (uint16_t)(rd32(hw, Data(hw)) >> 16);
  return status;
}

i40e_status i40e_write_phy_register_clause45(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr,
                                             uint16_t value) {
  i40e_status status = AddressCycle(hw, page, reg, phy_addr);
  if (status) return status;
  wr32(hw, Data(hw), value);
  wr32(hw, Command(hw), ((((uint32_t)phy_addr << 5) | page) << 16) | kC45Write);
  return WaitIdle(hw, kCantWrite);
}

i40e_status i40e_read_phy_register(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t *value) {
  // Clause 45 wins if a board has both properties. The clause-22 path ignores the page, and a
  // board with neither causes no MDIO traffic.
  if (i40e_board_has(hw->device_id, I40E_BOARD_CLAUSE45_PHY))
    return i40e_read_phy_register_clause45(hw, page, reg, phy_addr, value);
  if (i40e_board_has(hw->device_id, I40E_BOARD_CLAUSE22_PHY))
    return i40e_read_phy_register_clause22(hw, reg, phy_addr, value);
  return I40E_NOT_SUPPORTED;
}

i40e_status i40e_write_phy_register(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value) {
  if (i40e_board_has(hw->device_id, I40E_BOARD_CLAUSE45_PHY))
    return i40e_write_phy_register_clause45(hw, page, reg, phy_addr, value);
  if (i40e_board_has(hw->device_id, I40E_BOARD_CLAUSE22_PHY))
    return i40e_write_phy_register_clause22(hw, reg, phy_addr, value);
  return I40E_NOT_SUPPORTED;
}

uint8_t i40e_get_phy_address(i40e_hw *hw, uint8_t index) {
  const uint32_t value = rd32(hw, kPhyAddresses + 4u * hw->mdio_port);
  // Five bits per address, starting at bit 5: index 0 is bits 5-9, index 3 is bits 20-24.
  return (uint8_t)((value >> (5u * index + 5)) & 0x1F);
}

i40e_status i40e_blink_phy_led(i40e_hw *hw, uint32_t seconds, uint32_t interval_ms) {
  const uint8_t port = (uint8_t)(rd32(hw, I40E_PFGEN_PORTNUM) & 3);
  const uint8_t phy_addr = i40e_get_phy_address(hw, port);
  uint16_t reg = kLedRegisterFirst, original = 0;
  // The LED control is the first of the three registers with bits 7-4 set;
  // without one the search stops on the register after them.
  for (; reg < kLedRegisterFirst + 3; ++reg) {
    i40e_status status = i40e_read_phy_register_clause45(hw, kLedDevice, reg, phy_addr, &original);
    if (status) return status;
    if (original & 0xF0) break;
  }
  i40e_status status = i40e_write_phy_register_clause45(hw, kLedDevice, reg, phy_addr, 0);
  if (status) return status;
  // A zero interval would never advance the loop, so it skips the blinking, as zero seconds do.
  if (seconds && interval_ms) {
    // Counts only the intervals, not the time of the MDIO cycles. With 2 seconds and 500 ms the
    // LED is toggled four times, starting with on because the register was just cleared.
    for (uint32_t waited = 0; waited < seconds * 1000; waited += interval_ms) {
      uint16_t now = 0;
      // Failures here leave the loop rather than the function, so that the original value is still
      // written back; the result is then that of the restore.
      if (i40e_read_phy_register_clause45(hw, kLedDevice, reg, phy_addr, &now)) break;
      if (i40e_write_phy_register_clause45(hw, kLedDevice, reg, phy_addr, (now & kLedOn) ? 0 : kLedOn)) break;
      i40e_msec_delay(hw, interval_ms);
    }
  }
  return i40e_write_phy_register_clause45(hw, kLedDevice, reg, phy_addr, original);
}

i40e_status i40e_aq_set_phy_register(i40e_hw *hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg, uint32_t value, i40e_asq_cmd_details *cd) {
  return PhyRegisterCommand(hw, kOpSetPhyRegister, phy_select, dev_addr, page_change, set_mdio, mdio_num, reg, &value,
                            cd);
}

i40e_status i40e_aq_get_phy_register(i40e_hw *hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg, uint32_t *value, i40e_asq_cmd_details *cd) {
  // Set needs no such check, since it passes the address of its own parameter.
  if (!value) return I40E_ERR_PARAM;
  return PhyRegisterCommand(hw, kOpGetPhyRegister, phy_select, dev_addr, page_change, set_mdio, mdio_num, reg, value,
                            cd);
}
