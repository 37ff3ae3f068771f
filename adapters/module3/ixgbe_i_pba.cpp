// NAL module 3's part-number slots: the numeric PBA and the part number as
// text, over the hardware code's readers of NVM words 0x15 and 0x16.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"

namespace {

// The bytes the part number needs, its NUL included: the numeric form's 11,
// or two per word of a text section after its length word, less one. The
// answer is never below 11, the size a caller of the numeric form expects.
uint32_t PartNumberBytes(ixgbe_hw *hw) {
  uint16_t guard = 0, pointer = 0, length = 0;
  if (ixgbe_read_eeprom(hw, IXGBE_PBANUM0_PTR, &guard) != IXGBE_SUCCESS || guard != IXGBE_PBANUM_PTR_GUARD ||
      ixgbe_read_eeprom(hw, IXGBE_PBANUM1_PTR, &pointer) != IXGBE_SUCCESS ||
      ixgbe_read_eeprom(hw, pointer, &length) != IXGBE_SUCCESS || length == 0 || length == 0xFFFF)
    return IXGBE_PBANUM_NUMERIC_BYTES;
  const uint32_t text = (uint32_t)length * 2 - 1;
  return text > IXGBE_PBANUM_NUMERIC_BYTES ? text : IXGBE_PBANUM_NUMERIC_BYTES;
}

}  // namespace

NAL_STATUS _NalIxgbeReadPbaNumber(NAL_ADAPTER_HANDLE Handle, uint32_t *PbaNumber) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!PbaNumber) return NAL_INVALID_PARAMETER;
  return ixgbe_read_pba_num_generic(hw, PbaNumber) == IXGBE_SUCCESS ? NAL_SUCCESS : NAL_EEPROM_READ_FAILED;
}

NAL_STATUS _NalIxgbeReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  const int32_t result = ixgbe_read_pba_string_generic(hw, (uint8_t *)Buffer, *Size);
  switch (result) {
    case IXGBE_SUCCESS:
      return NAL_SUCCESS;
    case IXGBE_NOT_IMPLEMENTED:
      return NAL_NOT_IMPLEMENTED;
    case IXGBE_ERR_NO_SPACE:
      // A text part number can need more than the numeric form's 11 bytes:
      // the caller learns the size that will hold it.
      *Size = PartNumberBytes(hw);
      return NAL_NOT_ENOUGH_SPACE;
    default:
      return NAL_EEPROM_READ_FAILED;
  }
}
