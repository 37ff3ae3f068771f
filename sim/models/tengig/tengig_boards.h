// The boards the 10-gigabit model knows, by PCI device ID: which family
// member each is, the cages, PHYs and I2C devices it carries and how its
// ports are wired. Data only: the controller model reads these rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "sim/models/tengig/tengig_copper_phy.h"

namespace sim::tengig::boards {

inline constexpr uint16_t kX550EmADevices[] = {0x1306, 0x1307, 0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7,
                                               0x15C8, 0x15CA, 0x15CC, 0x15CE, 0x15E4, 0x15E5};
inline constexpr uint16_t kX550EmXDevices[] = {0x15A7, 0x15AA, 0x15AB, 0x15AC, 0x15AD, 0x15AE, 0x15B0};

// The X550EM port selection word as these boards are wired.
struct PortSelection {
  uint16_t device;
  uint32_t value;
};
// clang-format off
inline constexpr PortSelection kPortSelections[] = {
    {0x15C2, 0x500}, {0x15C3, 0x500}, {0x15C4, 0x20000001}, {0x15CE, 0x290020FB},
};
// clang-format on

// Fibre 82599 and X550EM device IDs have an SFP+ cage per port; the 0x1558
// 82599 one QSFP+ cage for both ports; 0x15AC adds the retimer.
inline constexpr uint16_t k82599FibreDevices[] = {0x10FB, 0x1557, 0x154D, 0x1529, 0x10F8, 0x155D};
// The 82599 copper port with the TNX PHY at MDIO address 0.
inline constexpr uint16_t k82599TnxDevice = 0x151C;
inline constexpr uint16_t k82599QsfpDevices[] = {0x1558};
inline constexpr uint16_t kX550EmFibreDevices[] = {0x15AC, 0x15C4, 0x15CE};
inline constexpr uint16_t kX550EmRetimerDevices[] = {0x15AC};
inline constexpr uint8_t kI2cModule = 0xA0, kI2cModuleDiagnostics = 0xA2, kI2cRetimer = 0xBE, kI2cExpander = 0xE0;
inline constexpr uint16_t kX550EmFirmwarePhyDevices[] = {0x15E4, 0x15E5};
// Ports whose link is 1 Gb/s (SGMII, the 1 Gb/s copper PHYs); the others
// link at 10 Gb/s.
inline constexpr uint16_t kGigabitPorts[] = {0x15AE, 0x15C6, 0x15C7, 0x15C8, 0x15E4, 0x15E5};

// X550EM copper ports with an external clause-45 PHY at MDIO address 0.
struct BoardPhy {
  uint16_t device;
  const CopperPhyKind *kind;
};
inline constexpr BoardPhy kX550EmExternalPhys[] = {{0x15AD, &kPhyX550EmT}, {0x15C8, &kPhyX550EmGigabit}};
// The X550EM_a SFP+ port with a PHY of its own on the MDIO bus.
inline constexpr uint16_t kX550EmASfpPhyDevice = 0x15CE;

template <size_t N>
bool Contains(const uint16_t (&list)[N], uint16_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

}  // namespace sim::tengig::boards
