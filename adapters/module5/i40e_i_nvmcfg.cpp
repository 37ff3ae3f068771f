// NAL module 5: the NVM configuration elements, read and written through the
// firmware's configuration commands under the Tools queue.
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"

namespace {

constexpr uint8_t kFlagAll = 0x01;
constexpr uint8_t kFlagVariant = 0x02;

}  // namespace

NAL_STATUS _NalI40eReadNvmConfig(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                 uint32_t *ElementCount, bool Flag) {
  // Size is narrowed to 16 bits for the command, so the upper bound must be tested first: 0xFFFF
  // passes unchanged, while 0x10000 would reach the firmware as 0.
  if (!_NalI40eGetHw(Handle) || !Buffer || !ElementCount || Size > 0xFFFF) return NAL_INVALID_PARAMETER;
  uint8_t flags = Flag ? kFlagVariant : 0;
  // Field 0 is not a field of its own here; it turns the request into one for everything. With
  // Flag also set, flags becomes 0x03.
  if (FieldId == 0) flags |= kFlagAll;
  uint16_t count = 0;
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) {
    return i40e_aq_read_nvm_cfg(h, flags, FieldId, Buffer, (uint16_t)Size, &count, nullptr);
  });
  // Every nonzero status from the queue helper becomes this one code, and *ElementCount keeps the
  // caller's value, because the count is gathered in a local first.
  if (status) return NAL_AQ_COMMAND_FAILED;
  *ElementCount = count;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteNvmConfig(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount,
                                  bool Flag) {
  // Here the element count is an input and is narrowed as well, so it gets the same 16-bit bound
  // as Size.
  if (!_NalI40eGetHw(Handle) || !Buffer || Size > 0xFFFF || ElementCount > 0xFFFF) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) {
    // kFlagAll has no part in a write; Flag alone decides between 0x02 and 0.
    return i40e_aq_write_nvm_cfg(h, Flag ? kFlagVariant : 0, Buffer, (uint16_t)Size, (uint16_t)ElementCount, nullptr);
  });
  return status ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
}

NAL_STATUS _NalI40eReadNvmConfigFlag0(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                      uint32_t *ElementCount) {
  return _NalI40eReadNvmConfig(Handle, FieldId, Buffer, Size, ElementCount, false);
}

NAL_STATUS _NalI40eReadNvmConfigFlag1(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                      uint32_t *ElementCount) {
  return _NalI40eReadNvmConfig(Handle, FieldId, Buffer, Size, ElementCount, true);
}

NAL_STATUS _NalI40eWriteNvmConfigFlag0(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount) {
  return _NalI40eWriteNvmConfig(Handle, Buffer, Size, ElementCount, false);
}

NAL_STATUS _NalI40eWriteNvmConfigFlag1(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount) {
  return _NalI40eWriteNvmConfig(Handle, Buffer, Size, ElementCount, true);
}
