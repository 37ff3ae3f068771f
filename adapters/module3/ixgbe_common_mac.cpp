// The generic set-up of the 10-gigabit operation tables and the generic MAC
// operations: initialise, start, stop and the statistics clear, permanent
// address, bus information and LAN ID, MSI-X count, device capabilities,
// manageability.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {
constexpr uint32_t kPcieLinkStatus = 0xB2;
constexpr uint32_t kPcieMsixControl = 0x72;
constexpr uint32_t kMsixMax82599 = 64;
constexpr uint32_t kFactpsLanFunctionSelect = 0x40000000;
constexpr uint32_t kFactpsMngControl = 0x20000000;
constexpr uint32_t kMancRcvTcoEn = 0x20000;
constexpr uint32_t kBusTypePciExpress = 3;
}  // namespace

// Fills the EEPROM and MAC slots with generic handlers, overwriting whatever they held. Per-MAC
// overrides therefore have to be installed after this call. Register access must already work,
// since the EEC read below decides which word readers go in.
int32_t ixgbe_init_ops_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_generic");
  ixgbe_eeprom_operations *eeprom = &hw->eeprom.ops;
  ixgbe_mac_operations *mac = &hw->mac.ops;

  eeprom->init_params = ixgbe_init_eeprom_params_generic;
  // The word readers are chosen by what EEC says at set-up time.
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_PRES) {
    // Both read slots switch together, so single-word and buffer reads use the same access method.
    eeprom->read = ixgbe_read_eerd_generic;
    eeprom->read_buffer = ixgbe_read_eerd_buffer_generic;
  } else {
    eeprom->read = ixgbe_read_eeprom_bit_bang_generic;
    eeprom->read_buffer = ixgbe_read_eeprom_buffer_bit_bang_generic;
  }
  // The write and checksum slots do not depend on the EEC result; they get the same handlers in
  // either case.
  eeprom->write = ixgbe_write_eeprom_generic;
  eeprom->write_buffer = ixgbe_write_eeprom_buffer_bit_bang_generic;
  eeprom->validate_checksum = ixgbe_validate_eeprom_checksum_generic;
  eeprom->update_checksum = ixgbe_update_eeprom_checksum_generic;
  eeprom->calc_checksum = ixgbe_calc_eeprom_checksum_generic;
  eeprom->get_protected_block_size = ixgbe_get_protected_block_size_generic;
  eeprom->read_protected_blocks = ixgbe_read_protected_blocks_generic;
  eeprom->write_protected_blocks = ixgbe_write_protected_blocks_generic;

  // Media type, MAC-link set-up, link check and the other per-MAC slots stay
  // empty for the per-MAC set-up.
  mac->init_hw = ixgbe_init_hw_generic;
  mac->start_hw = ixgbe_start_hw_generic;
  mac->clear_hw_cntrs = ixgbe_clear_hw_cntrs_generic;
  mac->get_mac_addr = ixgbe_get_mac_addr_generic;
  mac->stop_adapter = ixgbe_stop_adapter_generic;
  mac->get_bus_info = ixgbe_get_bus_info_generic;
  mac->set_lan_id = ixgbe_set_lan_id_multi_port_pcie;
  mac->acquire_swfw_sync = ixgbe_acquire_swfw_sync;
  mac->release_swfw_sync = ixgbe_release_swfw_sync;
  // The LED blink operations reach AUTOC through these two slots rather than directly, so a MAC
  // that needs guarded access only has to replace this pair.
  mac->prot_autoc_read = ixgbe_read_link_control_generic;
  mac->prot_autoc_write = ixgbe_write_link_control_generic;
  mac->led_on = ixgbe_led_on_generic;
  mac->led_off = ixgbe_led_off_generic;
  mac->blink_led_start = ixgbe_blink_led_start_generic;
  mac->blink_led_stop = ixgbe_blink_led_stop_generic;
  mac->init_led_link_active = ixgbe_init_led_link_active_generic;
  mac->enable_rx_dma = ixgbe_enable_rx_dma_generic;
  mac->disable_rx = ixgbe_disable_rx_generic;
  mac->enable_rx = ixgbe_enable_rx_generic;
  mac->fc_enable = ixgbe_fc_enable_generic;
  mac->setup_fc = ixgbe_setup_fc_generic;
  mac->fc_autoneg = ixgbe_fc_autoneg;
  return IXGBE_SUCCESS;
}

// Brings a freshly reset MAC into service. A flow-control failure returns early and leaves
// adapter_stopped as it was, so the flag drops only once every step has succeeded.
int32_t ixgbe_start_hw_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_start_hw_generic");
  hw->phy.media_type = ixgbe_get_media_type(hw);
  // The VLAN filter table's clear belongs to the packet filters, which this
  // system does not build.
  if (hw->mac.ops.clear_hw_cntrs) hw->mac.ops.clear_hw_cntrs(hw);
  // Read-modify-write keeps the other CTRL_EXT bits, and the flush pushes the write out to the
  // device before flow control is set up.
  uint32_t ctrl_ext = IXGBE_READ_REG(hw, IXGBE_CTRL_EXT);
  IXGBE_WRITE_REG(hw, IXGBE_CTRL_EXT, ctrl_ext | IXGBE_CTRL_EXT_NS_DIS);
  IXGBE_WRITE_FLUSH(hw);
  // IXGBE_NOT_IMPLEMENTED is tolerated so that a MAC without a flow-control set-up can still
  // start.
  int32_t status = ixgbe_setup_fc(hw);
  if (status != IXGBE_SUCCESS && status != IXGBE_NOT_IMPLEMENTED) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow control setup failed, returning %d\n", "ixgbe_start_hw_generic",
                  status);
    return status;
  }
  switch (hw->mac.type) {
    case ixgbe_mac_82599EB:
    case ixgbe_mac_X550EM_x:
    case ixgbe_mac_X550EM_a:
      // The flag follows bit 31 of the capabilities; the capabilities word is
      // 16 bits wide, so that bit always reads clear and the flag is set.
      hw->phy.sfp_setup_needed = true;
      break;
    default:
      hw->phy.sfp_setup_needed = false;
      break;
  }
  hw->adapter_stopped = false;
  return IXGBE_SUCCESS;
}

// Resets, then starts. An absent SFP module does not block the start, and the start's status then
// replaces the reset's: a reset returning IXGBE_ERR_SFP_NOT_PRESENT followed by a good start
// reports success. Any other reset error skips the start and is returned.
int32_t ixgbe_init_hw_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_hw_generic");
  int32_t status = ixgbe_reset_hw(hw);
  if (status == IXGBE_SUCCESS || status == IXGBE_ERR_SFP_NOT_PRESENT) status = ixgbe_start_hw(hw);
  // Runs even after a failed reset or start, and its result does not affect the returned status.
  if (hw->mac.ops.init_led_link_active) hw->mac.ops.init_led_link_active(hw);
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to initialize HW, STATUS = %d\n", "ixgbe_init_hw_generic",
                  status);
  return status;
}

// Quiesces in a fixed order: receive, interrupts, queues, then the PCIe master. The result is that
// of ixgbe_disable_pcie_master, which can report success and still set the double-reset flag in
// mac.flags for the next reset. The queue counts must be filled in beforehand; with zero counts
// neither loop touches a queue.
int32_t ixgbe_stop_adapter_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_stop_adapter_generic");
  hw->adapter_stopped = true;
  ixgbe_disable_rx(hw);
  // Interrupts off, and the pending causes read away.
  IXGBE_WRITE_REG(hw, IXGBE_EIMC, 0xFFFFFFFF);
  (void)IXGBE_READ_REG(hw, IXGBE_EICR);
  // The whole register is overwritten, so the enable bit and any other transmit queue settings go
  // along with the flush request.
  for (uint32_t q = 0; q < hw->mac.max_tx_queues; q++) IXGBE_WRITE_REG(hw, IXGBE_TXDCTL(q), IXGBE_TXDCTL_SWFLSH);
  for (uint32_t q = 0; q < hw->mac.max_rx_queues; q++) {
    // Unlike the transmit side, the remaining receive queue settings are kept; only the enable bit
    // is dropped and the flush bit added.
    uint32_t rxdctl = IXGBE_READ_REG(hw, IXGBE_RXDCTL(q));
    IXGBE_WRITE_REG(hw, IXGBE_RXDCTL(q), (rxdctl & ~IXGBE_RXDCTL_ENABLE) | IXGBE_RXDCTL_SWFLSH);
  }
  // The queues' DMA needs a moment to drain before the master stops.
  IXGBE_WRITE_FLUSH(hw);
  msec_delay(2);
  return ixgbe_disable_pcie_master(hw);
}

namespace {

// One run of statistics registers: `count` registers `stride` bytes apart.
struct CounterRun {
  // Offset of the first register; register i sits at first + stride * i. For example {0x405C, 10,
  // 4} covers 0x405C up to 0x4080.
  uint32_t first;
  uint32_t count;
  uint32_t stride;
};

// Which MAC types a group of runs is read on.
enum class CounterMacs { kAll, k82598, k82599On, k82598Only };

// Relies on the numeric order of the MAC type values: k82598 takes everything below the 82599,
// while k82598Only wants an exact match.
bool CountersApply(uint32_t mac_type, CounterMacs macs) {
  switch (macs) {
    case CounterMacs::kAll:
      return true;
    case CounterMacs::k82598:
      return mac_type < ixgbe_mac_82599EB;
    case CounterMacs::k82599On:
      return mac_type >= ixgbe_mac_82599EB;
    case CounterMacs::k82598Only:
      return mac_type == ixgbe_mac_82598EB;
  }
  // Reached only by a value outside the enumerators; such a group is not read.
  return false;
}

// The read itself does the clearing, so the calls must stay even though their values are dropped.
void ReadCounters(ixgbe_hw *hw, const CounterRun *runs, size_t n) {
  for (size_t r = 0; r < n; r++)
    for (uint32_t i = 0; i < runs[r].count; i++) (void)IXGBE_READ_REG(hw, runs[r].first + runs[r].stride * i);
}

constexpr CounterRun kStep1[] = {{0x4000, 3, 4}, {0x4010, 1, 4}, {0x3FA0, 8, 4}, {0x4034, 2, 4},
                                 {0x4040, 1, 4}, {0x3F60, 1, 4}, {0x3F68, 1, 4}};
constexpr CounterRun kStep2Old[] = {{0xCF60, 1, 4}, {0xCF68, 1, 4}};
constexpr CounterRun kStep2New[] = {{0x41A4, 2, 4}};
constexpr CounterRun kStep4[] = {{0x3240, 8, 4}};
constexpr CounterRun kStep5[] = {{0x405C, 10, 4}, {0x4088, 4, 4}};
constexpr CounterRun kStep6[] = {{0x3FC0, 8, 4}};
// A new run starts wherever the offsets jump: the first one ends at 0x40B8 and the third resumes
// at 0x40C0, so 0x40BC is not touched.
constexpr CounterRun kStep7[] = {{0x40A4, 6, 4}, {0xCF90, 1, 4}, {0x40C0, 2, 4}, {0x40D0, 2, 4}, {0x40D8, 8, 4}};
// A fixed number of per-queue counter sets, independent of the 128 queues in max_rx_queues and
// max_tx_queues.
constexpr uint32_t kStatQueues = 16;
// The PHY's own counters on the X540 and X550 (MDIO device 3).
constexpr uint32_t kPhyCounters[] = {0xE810, 0xE811, 0xE820, 0xE821};
constexpr uint32_t kPhyCounterDevice = 3;

}  // namespace

// Reads, and so clears, every statistics register the MAC has; the values
// are not kept.
int32_t ixgbe_clear_hw_cntrs_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_clear_hw_cntrs_generic");
  const uint32_t type = hw->mac.type;
  // Besides selecting register groups, this picks between the two address layouts in the loops
  // below.
  const bool old = CountersApply(type, CounterMacs::k82598);
  ReadCounters(hw, kStep1, sizeof kStep1 / sizeof kStep1[0]);
  if (old)
    ReadCounters(hw, kStep2Old, sizeof kStep2Old / sizeof kStep2Old[0]);
  else
    ReadCounters(hw, kStep2New, sizeof kStep2New / sizeof kStep2New[0]);
  // Each block is eight registers of four bytes: the one at 0x3F00 ends at 0x3F1C, just before the
  // next begins at 0x3F20.
  for (uint32_t i = 0; i < 8; i++) {
    (void)IXGBE_READ_REG(hw, 0x3F00 + 4 * i);
    (void)IXGBE_READ_REG(hw, 0x3F20 + 4 * i);
    (void)IXGBE_READ_REG(hw, (old ? 0xCF00 : 0x4140) + 4 * i);
    (void)IXGBE_READ_REG(hw, (old ? 0xCF20 : 0x4160) + 4 * i);
  }
  if (CountersApply(type, CounterMacs::k82599On)) ReadCounters(hw, kStep4, sizeof kStep4 / sizeof kStep4[0]);
  ReadCounters(hw, kStep5, sizeof kStep5 / sizeof kStep5[0]);
  if (CountersApply(type, CounterMacs::k82598Only)) ReadCounters(hw, kStep6, sizeof kStep6 / sizeof kStep6[0]);
  ReadCounters(hw, kStep7, sizeof kStep7 / sizeof kStep7[0]);
  for (uint32_t i = 0; i < kStatQueues; i++) {
    (void)IXGBE_READ_REG(hw, 0x1030 + 0x40 * i);
    (void)IXGBE_READ_REG(hw, 0x6030 + 0x40 * i);
    (void)IXGBE_READ_REG(hw, 0x1034 + 0x40 * i);
    // The older layout has one more register per queue here, the newer one four. The 0x8700 and
    // 0x8704 reads interleave at a stride of 8, ending at 0x8778 and 0x877C.
    if (old) {
      (void)IXGBE_READ_REG(hw, 0x6034 + 0x40 * i);
    } else {
      (void)IXGBE_READ_REG(hw, 0x1038 + 0x40 * i);
      (void)IXGBE_READ_REG(hw, 0x8700 + 8 * i);
      (void)IXGBE_READ_REG(hw, 0x8704 + 8 * i);
      (void)IXGBE_READ_REG(hw, 0x1430 + 0x40 * i);
    }
  }
  // Matches exactly these two types, so the X550EM variants are left out, as is a device marked
  // slow.
  if ((type == ixgbe_mac_X540 || type == ixgbe_mac_X550) && !hw->mac.slow_device) {
    // A zero id means no PHY has been identified yet, so that is tried before its registers are
    // read. Failures here and in the reads below are ignored and the clear still reports success.
    if (hw->phy.id == 0) (void)ixgbe_identify_phy(hw);
    uint16_t value = 0;
    for (uint32_t reg : kPhyCounters)
      if (hw->phy.ops.read_reg) (void)hw->phy.ops.read_reg(hw, reg, kPhyCounterDevice, &value);
  }
  return IXGBE_SUCCESS;
}

// Returns what receive address register 0 holds now, so an address software has written there
// comes back too. The caller supplies six bytes.
int32_t ixgbe_get_mac_addr_generic(ixgbe_hw *hw, uint8_t *mac_addr) {
  DEBUGFUNC("ixgbe_get_mac_addr_generic");
  uint32_t ral = IXGBE_READ_REG(hw, IXGBE_RAL0);
  uint32_t rah = IXGBE_READ_REG(hw, IXGBE_RAH0);
  // The lowest byte comes first: RAL 0x33221100 with RAH ending in 0x5544 gives 00 11 22 33 44 55.
  // The upper half of RAH is not part of the address.
  for (uint32_t i = 0; i < 4; i++) mac_addr[i] = (uint8_t)(ral >> (8 * i));
  for (uint32_t i = 0; i < 2; i++) mac_addr[i + 4] = (uint8_t)(rah >> (8 * i));
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_bus_info_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_bus_info_generic");
  ixgbe_set_pci_config_data_generic(hw, IXGBE_READ_PCIE_WORD(hw, kPcieLinkStatus));
  return IXGBE_SUCCESS;
}

// The bus width and speed from the PCIe link status word, then the LAN ID.
void ixgbe_set_pci_config_data_generic(ixgbe_hw *hw, uint16_t link) {
  // Bits 4 to 9 hold the lane count, so a link word of 0x0082 masks to 0x80, width 8. Other widths
  // are stored as 0, meaning unknown.
  switch (link & 0x3F0) {
    case 0x10:
      hw->bus.width = 1;
      break;
    case 0x20:
      hw->bus.width = 2;
      break;
    case 0x40:
      hw->bus.width = 4;
      break;
    case 0x80:
      hw->bus.width = 8;
      break;
    default:
      hw->bus.width = 0;
      break;
  }
  // The low four bits are the link generation, stored as megatransfers per second: 0x0082 gives 2,
  // hence 5000. Unlisted codes become 0.
  switch (link & 0xF) {
    case 1:
      hw->bus.speed = 2500;
      break;
    case 2:
      hw->bus.speed = 5000;
      break;
    case 3:
      hw->bus.speed = 8000;
      break;
    default:
      hw->bus.speed = 0;
      break;
  }
  // A bus type set earlier is kept.
  if (hw->bus.type == 0) hw->bus.type = kBusTypePciExpress;
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
}

void ixgbe_set_lan_id_multi_port_pcie(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_set_lan_id_multi_port_pcie");
  uint32_t status = IXGBE_READ_REG(hw, IXGBE_STATUS);
  // STATUS bits 2 and 3 give the PCI function number, so 0x8 in those bits means function 2.
  hw->bus.func = (uint16_t)((status >> 2) & 0x3);
  hw->bus.lan_id = hw->bus.func;
  // When the functions are swapped, the LAN ID flips within its pair: 0 becomes 1 and 2 becomes 3.
  // bus.func keeps the unswapped number.
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FACTPS_IDX)) & kFactpsLanFunctionSelect) hw->bus.lan_id ^= 1;
  // Only these boards take an instance number, from bit 4 of the EEPROM word. The EEPROM read slot
  // must be filled before this runs.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_CORTINA_MDIO)) {
    uint16_t word = 0;
    hw->eeprom.ops.read(hw, 0x45, &word);
    hw->bus.instance_id = (uint16_t)((word >> 4) & 1);
  }
}

uint16_t ixgbe_get_pcie_msix_count_generic(ixgbe_hw *hw) {
  switch (hw->mac.type) {
    case ixgbe_mac_82599EB:
    case ixgbe_mac_X540:
    case ixgbe_mac_X550:
    case ixgbe_mac_X550EM_x:
    case ixgbe_mac_X550EM_a: {
      // The table-size field stores the count minus one, so 0x3F means 64 vectors. Larger values
      // are capped at 64, and the smallest possible result is 1.
      uint32_t count = (IXGBE_READ_PCIE_WORD(hw, kPcieMsixControl) & 0x7FF) + 1;
      return (uint16_t)(count > kMsixMax82599 ? kMsixMax82599 : count);
    }
    default:
      return 1;
  }
}

// The 82599 and the X540 (and the X550s after it) have the same table and
// queue sizes; only the receive packet buffer differs. The firmware's mode
// says whether a manageability subsystem runs.
void ixgbe_init_mac_sizes(ixgbe_hw *hw, uint32_t rx_pb_size) {
  hw->mac.mcft_size = 128;
  hw->mac.vft_size = 128;
  hw->mac.num_rar_entries = 128;
  hw->mac.rx_pb_size = rx_pb_size;
  hw->mac.max_rx_queues = 128;
  hw->mac.max_tx_queues = 128;
  // Depends on mac.type being set already; an unlisted type gets a single vector.
  hw->mac.max_msix_vectors = ixgbe_get_pcie_msix_count_generic(hw);
  hw->mac.arc_subsystem_valid = (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX)) & IXGBE_FWSM_MODE_MASK) != 0;
}

// The status is that of the EEPROM read, so the caller must check it before using the word.
int32_t ixgbe_get_device_caps_generic(ixgbe_hw *hw, uint16_t *device_caps) {
  return hw->eeprom.ops.read(hw, IXGBE_DEVICE_CAPS, device_caps);
}

bool ixgbe_mng_present(ixgbe_hw *hw) {
  if (hw->mac.type < ixgbe_mac_82599EB) return false;
  return (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX)) & IXGBE_FWSM_FW_MODE_PT) != 0;
}

// All conditions must hold: the firmware mode is exactly pass-through, MANC lets management
// traffic be received and, on MACs before the X550EM_x, FACTPS does not have its manageability bit
// set.
bool ixgbe_mng_enabled(ixgbe_hw *hw) {
  uint32_t fwsm = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX));
  if ((fwsm & IXGBE_FWSM_MODE_MASK) != IXGBE_FWSM_FW_MODE_PT) return false;
  if (!(IXGBE_READ_REG(hw, IXGBE_MANC) & kMancRcvTcoEn)) return false;
  // Here a set bit means manageability is off. Later MACs skip the register and are decided by the
  // first two tests.
  if (hw->mac.type < ixgbe_mac_X550EM_x) {
    if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FACTPS_IDX)) & kFactpsMngControl) return false;
  }
  return true;
}
