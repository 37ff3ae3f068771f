// Status codes of the NAL and the CUDL, and the one table that gives them
// their texts.
//
// A status is 0 (success), 1 (invalid parameter), or severity (bits 31-30) |
// facility (bits 27-16: 0x86A NAL, 0x86B CUDL, 0x86C text screens) | code.
// The constants below name the codes that code in this tree returns or
// compares; every other code of the table is reachable only through its text.
#pragma once

// This file shares its name with the C library's <strings.h>, and src/ is an
// include root: whoever asks for the C library's header gets it as well.
#if defined(__has_include_next)
#if __has_include_next(<strings.h>)
#include_next <strings.h>
#endif
#endif

// The C library's headers may pull this file in from inside their extern "C"
// blocks; what follows keeps its own linkage wherever it is first seen.
extern "C++" {

#include "naltypes.h"

// One row of the status text table. Rows with a valid flag other than 1 end
// the table.
typedef struct {
  uint32_t Valid;
  NAL_STATUS Code;
  const char *Text;
} NAL_STATUS_MESSAGE;

// General and admin-queue conditions.
constexpr NAL_STATUS NAL_TIMEOUT_ERROR = 0xC86A0004u;
constexpr NAL_STATUS NAL_FEATURE_NOT_ENABLED_IN_HW = 0xC86A0005u;
constexpr NAL_STATUS NAL_CONFIGURATION_FAILED = 0xC86A0006u;
constexpr NAL_STATUS NAL_NOT_SUPPORTED_IN_CURRENT_MODE = 0xC86A0007u;
constexpr NAL_STATUS NAL_STATUS_NOT_SET = 0xC86A0008u;
constexpr NAL_STATUS NAL_RESOURCE_BUSY = 0xC86A0009u;
constexpr NAL_STATUS NAL_AQ_INIT_FAILED = 0xC86A0A00u;
constexpr NAL_STATUS NAL_AQ_ALREADY_INITIALIZED = 0xC86A0A01u;
constexpr NAL_STATUS NAL_AQ_COMMAND_FAILED = 0xC86A0A02u;
constexpr NAL_STATUS NAL_AQ_SEND_COMMAND_FAILED = 0xC86A0A03u;
constexpr NAL_STATUS NAL_AQ_COMMAND_TIMEOUT = 0xC86A0A04u;
constexpr NAL_STATUS NAL_AQ_API_VERSION_NOT_SUPPORTED = 0xC86A0A05u;
constexpr NAL_STATUS NAL_AQ_CRITICAL_ERROR = 0xC86A0A06u;
constexpr NAL_STATUS NAL_CONTROLQ_NOT_INITIALIZED = 0xC86A0AB0u;
constexpr NAL_STATUS NAL_TOOLS_AQ_INIT_FAILED = 0xC86A0AD0u;

// Firmware, ACPI, OTP and package conditions.
constexpr NAL_STATUS NAL_ACPI_TABLE_NOT_FOUND = 0xC86A1002u;
constexpr NAL_STATUS NAL_OTP_CANT_BE_UPDATED = 0xC86A1008u;
constexpr NAL_STATUS NAL_OTP_ACCESS_FAILED = 0xC86A1009u;
constexpr NAL_STATUS NAL_SFP_EEPROM_ACCESS_FAILED = 0xC86A100Au;
constexpr NAL_STATUS NAL_PHY_MODE_UNSUPPORTED = 0xC86A100Du;
constexpr NAL_STATUS NAL_HOST_IF_COMMAND_FAILED = 0xC86A1010u;
constexpr NAL_STATUS NAL_DDP_PACKAGE_NOT_LOADED = 0xC86A1020u;
constexpr NAL_STATUS NAL_DDP_PACKAGE_ALREADY_LOADED = 0x086A1021u;
constexpr NAL_STATUS NAL_DDP_PACKAGE_SECURITY_ERROR = 0xC86A1022u;
constexpr NAL_STATUS NAL_DEVICE_INFORMATION_UNAVAILABLE = 0xC86A1023u;
constexpr NAL_STATUS NAL_DDP_PACKAGE_BAD = 0xC86A1024u;
constexpr NAL_STATUS NAL_DDP_PACKAGE_READ_FAILED = 0xC86A1025u;
constexpr NAL_STATUS NAL_GLOBAL_CONFIG_LOCK_FAILED = 0xC86A1026u;
constexpr NAL_STATUS NAL_NVM_NEWER_THAN_EXPECTED_STOP = 0x886A1027u;
constexpr NAL_STATUS NAL_NVM_OLDER_THAN_EXPECTED_STOP = 0x886A1028u;
constexpr NAL_STATUS NAL_NVM_NEWER_THAN_EXPECTED = 0x886A1029u;
constexpr NAL_STATUS NAL_NVM_OLDER_THAN_EXPECTED = 0x886A1030u;
constexpr NAL_STATUS NAL_LINK_TOPOLOGY_UNKNOWN = 0xC86A1031u;

// Adapter, NVM and flash conditions.
constexpr NAL_STATUS NAL_ADAPTER_INITIALIZATION_FAILED = 0xC86A2002u;
constexpr NAL_STATUS NAL_ADAPTER_START_REQUIRED = 0xC86A2003u;
constexpr NAL_STATUS NAL_ADAPTER_RESET_FAILED = 0xC86A2005u;
constexpr NAL_STATUS NAL_INVALID_MAC_REGISTER = 0xC86A2006u;
constexpr NAL_STATUS NAL_INVALID_PHY_REGISTER = 0xC86A2007u;
constexpr NAL_STATUS NAL_NO_LINK = 0xC86A2008u;
constexpr NAL_STATUS NAL_EEPROM_BAD_INDEX = 0xC86A200Au;
constexpr NAL_STATUS NAL_EEPROM_BAD_IMAGE = 0xC86A200Bu;
constexpr NAL_STATUS NAL_EEPROM_WRITE_FAILED = 0xC86A200Cu;
constexpr NAL_STATUS NAL_FLASH_DOES_NOT_EXIST = 0xC86A200Du;
constexpr NAL_STATUS NAL_FLASH_ID_UNKNOWN = 0x086A200Eu;
constexpr NAL_STATUS NAL_FLASH_BAD_INDEX = 0xC86A200Fu;
constexpr NAL_STATUS NAL_FLASH_BAD_IMAGE = 0xC86A2010u;
constexpr NAL_STATUS NAL_RESOURCE_ALLOCATION_FAILED = 0xC86A2013u;
constexpr NAL_STATUS NAL_RESOURCE_UNAVAILABLE = 0xC86A2014u;
constexpr NAL_STATUS NAL_CONNECTION_TO_DRIVER_FAILED = 0xC86A2015u;
constexpr NAL_STATUS NAL_HARDWARE_FAILURE = 0xC86A2019u;
constexpr NAL_STATUS NAL_EEPROM_SIZE_INCORRECT = 0xC86A201Bu;
constexpr NAL_STATUS NAL_HOST_INTERFACE_COMMAND_FAILURE = 0xC86A201Cu;
constexpr NAL_STATUS NAL_INVALID_MODULE_SIGNATURE = 0xC86A201Eu;
constexpr NAL_STATUS NAL_WRONG_MODULE_FOR_DEVICE = 0xC86A201Fu;
constexpr NAL_STATUS NAL_NO_RECEIVE_PENDING = 0xC86A2023u;
constexpr NAL_STATUS NAL_FLASH_ERASE_FAILED = 0xC86A2025u;
constexpr NAL_STATUS NAL_FEATURE_NOT_SUPPORTED = 0xC86A2026u;
constexpr NAL_STATUS NAL_EEPROM_READ_FAILED = 0xC86A2029u;
constexpr NAL_STATUS NAL_MNG_CHECKSUM_CALCULATION_FAILED = 0xC86A202Au;
constexpr NAL_STATUS NAL_ASF1_CRC_INVALID = 0xC86A202Bu;
constexpr NAL_STATUS NAL_ASF2_CHECKSUM_INVALID = 0xC86A202Cu;
constexpr NAL_STATUS NAL_MNG_CHECKSUM_CALCULATION_FAILED2 = 0xC86A202Du;
constexpr NAL_STATUS NAL_RESOURCE_PARTIALLY_ALLOCATED = 0xC86A202Eu;
constexpr NAL_STATUS NAL_REGISTER_TEST_FAILED = 0xC86A202Fu;
constexpr NAL_STATUS NAL_NO_TIMESTAMP = 0xC86A2030u;
constexpr NAL_STATUS NAL_FLASH_NOT_MAPPED = 0xC86A2031u;
constexpr NAL_STATUS NAL_FLASH_REGION_EMPTY = 0xC86A2036u;
constexpr NAL_STATUS NAL_EEPROM_MERGE_FAILED = 0xC86A2037u;
constexpr NAL_STATUS NAL_SHADOW_RAM_POINTERS_CORRUPTED = 0xC86A2038u;
constexpr NAL_STATUS NAL_MPHY_READ_FAILED = 0xC86A203Cu;
constexpr NAL_STATUS NAL_MPHY_WRITE_FAILED = 0xC86A203Du;
constexpr NAL_STATUS NAL_WRITE_RO_WORD_FAILED = 0xC86A203Eu;
constexpr NAL_STATUS NAL_FLASH_TOO_SMALL = 0xC86A203Fu;
constexpr NAL_STATUS NAL_ALTRAM_READ_FAILED = 0xC86A2040u;
constexpr NAL_STATUS NAL_ALTRAM_WRITE_FAILED = 0xC86A2041u;
constexpr NAL_STATUS NAL_FW_CHECKSUM_CALCULATION_FAILED = 0xC86A2042u;
constexpr NAL_STATUS NAL_FW_CHECKSUM_INVALID = 0xC86A2043u;
constexpr NAL_STATUS NAL_FLASH_BUSY = 0xC86A2045u;
constexpr NAL_STATUS NAL_FLASH_WRITE_FAILED = 0xC86A2051u;
constexpr NAL_STATUS NAL_FLASH_READ_FAILED = 0xC86A2052u;
constexpr NAL_STATUS NAL_FLASH_CHIP_NOT_SUPPORTED = 0xC86A2053u;
constexpr NAL_STATUS NAL_REGISTERS_INACCESSIBLE = 0xC86A2054u;
constexpr NAL_STATUS NAL_EEPROM_PRESERVATION_FAILED = 0xC86A2056u;
constexpr NAL_STATUS NAL_POWER_CYCLE_NEEDED = 0x086A2057u;
constexpr NAL_STATUS NAL_REBOOT_NEEDED = 0x086A2058u;
constexpr NAL_STATUS NAL_ADAPTER_IN_RECOVERY_MODE = 0xC86A2059u;
constexpr NAL_STATUS NAL_LOWER_SECURITY_REVISION = 0xC86A205Au;
constexpr NAL_STATUS NAL_ALTRAM_MAC_INVALID = 0x886A205Cu;
constexpr NAL_STATUS NAL_RECOVERY_MODE_PF_NOT_ZERO = 0xC86A205Du;
// Firmware answers are composed as this base plus the firmware's 8-bit result.
constexpr NAL_STATUS NAL_FIRMWARE_RESULT_BASE = 0xC86A2F00u;
constexpr NAL_STATUS NAL_FW_LOCKDOWN = 0xC86A2FFDu;
constexpr NAL_STATUS NAL_MIN_SREV_NOT_UPDATED = 0xC86A2FFEu;
constexpr NAL_STATUS NAL_NVM_UPDATE_FAILED = 0xC86A2FFFu;

// PCI conditions.
constexpr NAL_STATUS NAL_PCI_INVALID_SLOT = 0xC86A4002u;
constexpr NAL_STATUS NAL_PCI_CONFIG_NOT_AVAILABLE = 0xC86A4003u;
constexpr NAL_STATUS NAL_PCI_NOT_A_VALID_SLOT = 0xC86A4006u;
constexpr NAL_STATUS NAL_PCI_DEVICE_IN_D3 = 0xC86A4011u;
constexpr NAL_STATUS NAL_IOSF_ACCESS_FAILED = 0xC86A4012u;

// Operating-system-layer conditions.
constexpr NAL_STATUS NAL_IO_FAILURE = 0xC86A8002u;
constexpr NAL_STATUS NAL_DEBUG_STACK_FULL = 0xC86A8010u;
constexpr NAL_STATUS NAL_PCI_MEMORY_EXCLUSIVE = 0xC86A8027u;

// CUDL framework.
constexpr NAL_STATUS CUDL_FUNCTION_TABLE_INIT_FAILURE = 0xC86B6006u;
constexpr NAL_STATUS CUDL_CALLBACK_NOT_REGISTERED = 0xC86B600Bu;

// Result of NalInitializeAdapter when no handle-table entry or record could be
// had; it has no row in the table.
constexpr NAL_STATUS NAL_NO_SLOT_AVAILABLE = 0xFFFFFFFFu;

// The table: 282 rows in their fixed order, then a row whose valid flag is 0.
extern const NAL_STATUS_MESSAGE NalStatusMessageTable[];
constexpr uint32_t NAL_STATUS_MESSAGE_ROWS = 282;
// The look-up never searches more rows than this.
constexpr uint32_t NAL_STATUS_MESSAGE_SEARCH_LIMIT = 1000;

// The text of a status: "Success" for 0, "A parameter was invalid" for 1,
// otherwise the first row with the code, or NULL when no row has it.
const char *NalGetStatusCodeDescription(NAL_STATUS Status);

// Room for the text that NalGetStatusText writes for a code without a row.
typedef struct {
  char Text[32];
} NAL_STATUS_TEXT_BUFFER;

// What every printer of a status text uses: the table's text, or
// "Unknown status 0x%08X" composed in the caller's buffer, so that no message
// ever prints a null text.
const char *NalGetStatusText(NAL_STATUS Status, NAL_STATUS_TEXT_BUFFER *Buffer);

}  // extern "C++"
