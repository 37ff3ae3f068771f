// Result codes of the E810 hardware code. They stay small negative numbers
// inside the hardware code; the NAL module turns them into NAL_STATUS values at
// its slot boundary.
#pragma once

#include <stdint.h>

typedef int32_t ice_status;

constexpr ice_status ICE_SUCCESS = 0;
constexpr ice_status ICE_ERR_PARAM = -1;
constexpr ice_status ICE_ERR_NOT_IMPL = -2;
constexpr ice_status ICE_ERR_NOT_READY = -3;
constexpr ice_status ICE_ERR_NOT_SUPPORTED = -4;
constexpr ice_status ICE_ERR_BAD_PTR = -5;
constexpr ice_status ICE_ERR_INVAL_SIZE = -6;
constexpr ice_status ICE_ERR_TIMEOUT = -7;
constexpr ice_status ICE_ERR_DEVICE_NOT_SUPPORTED = -8;
constexpr ice_status ICE_ERR_RESET_FAILED = -9;
constexpr ice_status ICE_ERR_FW_API_VER = -10;
constexpr ice_status ICE_ERR_NO_MEMORY = -11;
constexpr ice_status ICE_ERR_CFG = -12;
constexpr ice_status ICE_ERR_OUT_OF_RANGE = -13;
constexpr ice_status ICE_ERR_ALREADY_EXISTS = -14;
constexpr ice_status ICE_ERR_DOES_NOT_EXIST = -15;
constexpr ice_status ICE_ERR_IN_USE = -16;
constexpr ice_status ICE_ERR_MAX_LIMIT = -17;
constexpr ice_status ICE_ERR_RESET_ONGOING = -18;
constexpr ice_status ICE_ERR_HW_TABLE = -19;
constexpr ice_status ICE_ERR_NVM = -50;
constexpr ice_status ICE_ERR_NVM_CHECKSUM = -51;
constexpr ice_status ICE_ERR_BUF_TOO_SHORT = -52;
constexpr ice_status ICE_ERR_NVM_BLANK_MODE = -53;
constexpr ice_status ICE_ERR_AQ_ERROR = -100;
constexpr ice_status ICE_ERR_AQ_TIMEOUT = -101;
constexpr ice_status ICE_ERR_AQ_FULL = -102;
constexpr ice_status ICE_ERR_AQ_NO_WORK = -103;
constexpr ice_status ICE_ERR_AQ_EMPTY = -104;
constexpr ice_status ICE_ERR_AQ_FW_CRITICAL = -105;
constexpr ice_status ICE_ERR_CSR_UNAVAILABLE = -120;

// Firmware return codes (descriptor retval) that the code tests by number.
constexpr uint16_t ICE_AQ_RC_OK = 0;
constexpr uint16_t ICE_AQ_RC_EPERM = 1;
constexpr uint16_t ICE_AQ_RC_EBADOPCODE = 3;
constexpr uint16_t ICE_AQ_RC_ENOMEM = 9;
constexpr uint16_t ICE_AQ_RC_EBUSY = 12;
constexpr uint16_t ICE_AQ_RC_EINVAL = 14;
constexpr uint16_t ICE_AQ_RC_ENOSYS = 17;
constexpr uint16_t ICE_AQ_RC_EMODE = 21;
