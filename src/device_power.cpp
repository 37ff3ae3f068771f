// The device API's wake-up, energy-efficient Ethernet, K1, thermal and
// reset-blocking operations.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

NAL_STATUS NalSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Filter) {
  return _NalCallSlot<&F::NalSetWakeUpFilter>(Handle, true, Filter);
}

NAL_STATUS NalClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearWakeUpStatus>(Handle, true);
}

// The null test is handed to the helper as its condition, so a null Status is refused before the
// slot can write through it. Clearing is a separate call, NalClearWakeUpStatus.
NAL_STATUS NalReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status) {
  return _NalCallSlot<&F::NalReadWakeUpStatus>(Handle, Status != nullptr, Status);
}

// Parameter and Value are both uint32_t and go on in this order. No range is tested here, so
// judging them is left to the slot.
NAL_STATUS NalSetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t Value) {
  return _NalCallSlot<&F::NalSetEeeParameter>(Handle, true, Parameter, Value);
}

NAL_STATUS NalGetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t *Value) {
  return _NalCallSlot<&F::NalGetEeeParameter>(Handle, Value != nullptr, Parameter, Value);
}

NAL_STATUS NalSetDefaultEeeParameters(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalSetDefaultEeeParameters>(Handle, true);
}

NAL_STATUS NalSetEee(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  return _NalCallSlot<&F::NalSetEee>(Handle, true, Enable);
}

NAL_STATUS NalConfigureK1(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  return _NalCallSlot<&F::NalConfigureK1>(Handle, true, Enable);
}

// Two answers come back: the status tells whether the question could be asked, and the finding
// itself goes through Overheated.
NAL_STATUS NalCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated) {
  return _NalCallSlot<&F::NalCheckOverheating>(Handle, Overheated != nullptr, Overheated);
}

// False is also the answer when there is no slot to ask, so it does not prove that the family
// looked and found resets allowed.
bool NalIsResetBlocked(NAL_ADAPTER_HANDLE Handle) { return _NalQuerySlot<&F::NalIsResetBlocked>(false, Handle); }
