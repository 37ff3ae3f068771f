// NAL module 0: the IEEE 1588 clock slots (system time, time stamps, time
// and increment adjustment, clock period, target time) and the queue,
// filter and wake-up queries.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/i8254x_i.h"
#include "src/device_timesync.h"
#include "src/base/nalstatus.h"

#include <string.h>

namespace {

// Drives the clock, stamp, RSS and wake-up registers directly through the e1000_hw behind an
// adapter handle. _NalI8254xSetupTimesyncSlots fills the adapter's function table by MAC type, and
// callers reach most of the other functions through it. _NalI8254xSetupTimesync brings stamping
// up: it stores defaults if asked, copies the adapter's settings, enables both directions, sets
// the clock period and then arms the PTP filter. Stamp reading, clearing and checking share one
// latched register pair per direction, so a stamp taken by one is gone for the others. A handle
// without hardware is refused before any register is touched.
constexpr uint32_t E1000_SYSTIML = 0xB600, E1000_SYSTIMH = 0xB604, E1000_TIMINCA = 0xB608, E1000_TIMADJL = 0xB60C,
                   E1000_TIMADJH = 0xB610, E1000_TSYNCTXCTL = 0xB614, E1000_TXSTMPL = 0xB618, E1000_TXSTMPH = 0xB61C,
                   E1000_TSYNCRXCTL = 0xB620, E1000_RXSTMPL = 0xB624, E1000_RXSTMPH = 0xB628, E1000_RXSATRH = 0xB630,
                   E1000_SYSTIMR = 0xB6F8, E1000_TSAUXC = 0xB640, E1000_TRGTTIML0 = 0xB644, E1000_TRGTTIMH0 = 0xB648,
                   E1000_WUS = 0x5810, E1000_RETA = 0x5C00, E1000_IPSEC_COUNT = 0xB408;
constexpr uint32_t kValid = 1u << 0;
// TIMINCA on parts before the 82580 holds the increment in its low 24 bits and the increment
// period above them. The period is kept at one, so changing the increment alone changes the
// clock's rate.
constexpr uint32_t kIncrementMask = 0xFFFFFF;
constexpr uint32_t kIncrementPeriodOne = 0x01000000;
constexpr uint32_t kIncrementSaturated = 0x01FFFFFF;
// Marks a negative value in TIMADJL, TIMADJH and the 82580's TIMINCA, which hold sign and
// magnitude, not two's complement. The same constant also serves as bit 31 of TSAUXC, where it is
// a control bit and no sign.
constexpr uint32_t kSignBit = 1u << 31;
// Offsets must be strictly below this to go through TIMADJL on the I210 and later. The limit is
// under 2^30, so a magnitude that passes never reaches bit 31, which carries the sign.
constexpr uint64_t kI210DirectAdjustLimitNs = 999999901;
constexpr uint32_t kRssTableEntries = 128;

uint32_t Read(e1000_hw *hw, uint32_t reg) { return E1000_READ_REG(hw, reg); }

bool HasTimesync(NAL_MAC_TYPE type) {
  return type == NAL_MAC_TYPE_82574 || type == NAL_MAC_TYPE_ICH_PCH_3 || type == NAL_MAC_TYPE_82576 ||
         type >= NAL_MAC_TYPE_82580;
}

// A latched stamp pair, or "no stamp".
NAL_STATUS ReadStamp(NAL_ADAPTER_HANDLE Handle, uint32_t control, uint32_t low, uint32_t high, uint64_t *Stamp) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Without the valid bit the stamp registers are not read at all, and the caller gets zero along
  // with the status, so an old value cannot be taken for a new stamp.
  if (!(Read(hw, control) & kValid)) {
    if (Stamp) *Stamp = 0;
    return NAL_NO_TIMESTAMP;
  }
  const uint64_t value = Read(hw, low) | ((uint64_t)Read(hw, high) << 32);
  // A null Stamp is accepted. Both halves have been read by then, so the latched stamp is used up
  // even though nobody receives it.
  if (Stamp) *Stamp = value;
  return NAL_SUCCESS;
}

}  // namespace

bool _NalI8254xIsTimesyncSupported(NAL_ADAPTER_HANDLE Handle) {
  // The list differs from HasTimesync, which also names the 82574. That function decides which
  // slots are filled and whether set-up runs; this one only answers the caller's question.
  return _NalI8254xGetHw(Handle) && (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_ICH_PCH_3 ||
                                     _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82576);
}

NAL_STATUS _NalI8254xGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Time) return 1;
  // The value is dropped: the read is made for its effect, since from the 82580 on SYSTIMR is the
  // lowest part of the clock and reading it latches the rest. It must come before the SYSTIML
  // read.
  if (_NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82580) (void)Read(hw, E1000_SYSTIMR);
  // Read in a statement of its own so that the low half is fetched before the high half; inside
  // one expression the compiler could choose either order.
  const uint32_t low = Read(hw, E1000_SYSTIML);
  *Time = low | ((uint64_t)Read(hw, E1000_SYSTIMH) << 32);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Stamp) {
  return ReadStamp(Handle, E1000_TSYNCTXCTL, E1000_TXSTMPL, E1000_TXSTMPH, Stamp);
}

NAL_STATUS _NalI8254xGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Stamp) {
  return ReadStamp(Handle, E1000_TSYNCRXCTL, E1000_RXSTMPL, E1000_RXSTMPH, Stamp);
}

uint16_t _NalI8254xGetRxSequenceId(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // Zero is returned for a bad handle and is also a possible sequence number. RxSequenceIdSlot
  // checks the handle itself to keep the two apart.
  return hw ? static_cast<uint16_t>(Read(hw, E1000_RXSATRH) >> 16) : 0;
}

// Moves the clock by a signed offset. Parts before the I210 take every offset through the TIMADJL
// and TIMADJH pair; later ones take small offsets through TIMADJL alone and have the clock
// registers rewritten for larger ones.
NAL_STATUS _NalI8254xAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, int64_t OffsetNs) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Negating INT64_MIN directly would overflow, so one is added before the negation and again
  // after it, the second time in unsigned arithmetic. For -5 this gives -(-4) + 1 = 5.
  const uint64_t magnitude = OffsetNs < 0 ? (uint64_t)(-(OffsetNs + 1)) + 1 : (uint64_t)OffsetNs;
  if (_NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_I210 || magnitude < kI210DirectAdjustLimitNs) {
    const uint32_t low = static_cast<uint32_t>(magnitude);
    uint32_t high = static_cast<uint32_t>(magnitude >> 32) & ~kSignBit;
    if (OffsetNs < 0) high |= kSignBit;
    // For an offset of -5 the I210 and later get 0x80000005 here and no high half. Earlier parts
    // get 5 here and 0x80000000 in TIMADJH, because their sign sits at the top of the 64-bit pair.
    E1000_WRITE_REG(hw, E1000_TIMADJL,
                    _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_I210
                        ? (OffsetNs < 0 ? low | kSignBit : low)
                        : low);
    if (_NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_I210) E1000_WRITE_REG(hw, E1000_TIMADJH, high);
    return NAL_SUCCESS;
  }
  uint64_t now = 0;
  // The status can be ignored: the call fails only for a handle without hardware or a null
  // pointer, and both are ruled out here.
  _NalI8254xGetSystemTime(Handle, &now);
  const uint64_t value = now + (uint64_t)OffsetNs;
  const uint32_t tsauxc = Read(hw, E1000_TSAUXC);
  // Bit 31 stays set while the two halves of the clock are replaced, and the saved value is then
  // written back, so the other bits of TSAUXC come through unchanged.
  E1000_WRITE_REG(hw, E1000_TSAUXC, tsauxc | kSignBit);
  E1000_WRITE_REG(hw, E1000_SYSTIML, static_cast<uint32_t>(value));
  E1000_WRITE_REG(hw, E1000_SYSTIMH, static_cast<uint32_t>(value >> 32));
  E1000_WRITE_REG(hw, E1000_TSAUXC, tsauxc);
  return NAL_SUCCESS;
}

// Scales the current increment by 1 + Adjustment / Base. With an increment of 16, a Base of 4 and
// an Adjustment of -1, delta is 4 and 0x0100000C is written. The starting point is read back from
// TIMINCA, so repeated calls compound. The division truncates, so a ratio too small for the
// increment changes nothing.
NAL_STATUS _NalI8254xAdjustTimesyncIncrement(NAL_ADAPTER_HANDLE Handle, uint32_t Base, int32_t Adjustment) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // A zero Base counts as nothing to do and succeeds, while _Nal82580AdjustTimesyncIncrement
  // answers 1 for it.
  if (Base == 0) return NAL_SUCCESS;
  const uint64_t increment = Read(hw, E1000_TIMINCA) & kIncrementMask;
  const uint64_t magnitude = Adjustment < 0 ? (uint64_t)(-(int64_t)Adjustment) : (uint64_t)Adjustment;
  // 64-bit arithmetic: the product of adjustment and increment exceeds 32 bits.
  const uint64_t delta = magnitude * increment / Base;
  // The result is held at one or more, since a zero increment would stop the clock. A reduction as
  // large as the increment itself would also wrap round in unsigned arithmetic, so it is caught
  // before the subtraction.
  uint64_t adjusted = Adjustment >= 0 ? increment + delta : (delta >= increment ? 1 : increment - delta);
  if (adjusted == 0) adjusted = 1;
  E1000_WRITE_REG(
      hw, E1000_TIMINCA,
      adjusted > kIncrementMask ? kIncrementSaturated : static_cast<uint32_t>(adjusted) | kIncrementPeriodOne);
  return NAL_SUCCESS;
}

// Here TIMINCA holds a signed correction to the clock's own rate, not the increment itself. The
// step is Adjustment * 2^35 / Base, added to the correction already there. With a Base of
// 1000000000, an Adjustment of -1 gives a step of -34, and starting from zero 0x80000022 is
// written.
NAL_STATUS _Nal82580AdjustTimesyncIncrement(NAL_ADAPTER_HANDLE Handle, uint32_t Base, int32_t Adjustment) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Base == 0) return 1;
  const uint32_t timinca = Read(hw, E1000_TIMINCA);
  // Sign and magnitude are turned into an ordinary signed number so that the step can simply be
  // added; the conversion back happens just before the write.
  int64_t current = timinca & ~kSignBit;
  if (timinca & kSignBit) current = -current;
  // (adjustment << 35) / base needs 66 bits; the magnitude is kept to what
  // TIMINCA's 31 bits hold, so a large adjustment saturates instead of
  // wrapping round.
  constexpr int64_t kLimit = 0x7FFFFFFF;
  const uint64_t magnitude = Adjustment < 0 ? (uint64_t)(-(int64_t)Adjustment) : (uint64_t)Adjustment;
  int64_t step = kLimit;
  // Below 2^29 the shift by 35 still fits 64 bits. From 2^29 on, the quotient would be above 2^32
  // for any 32-bit Base, so leaving step at the limit gives the same result as the full division
  // would after clamping.
  if ((magnitude >> 29) == 0) {
    const uint64_t quotient = (magnitude << 35) / Base;
    if (quotient < (uint64_t)kLimit) step = (int64_t)quotient;
  }
  if (Adjustment < 0) step = -step;
  int64_t sum = current + step;
  // Both the old correction and the step can be close to the limit, so their sum is clamped again.
  // Without this a carry would run into bit 31 and flip the sign.
  if (sum > kLimit) sum = kLimit;
  if (sum < -kLimit) sum = -kLimit;
  const uint32_t written = sum < 0 ? (static_cast<uint32_t>(-sum) | kSignBit) : static_cast<uint32_t>(sum);
  E1000_WRITE_REG(hw, E1000_TIMINCA, written);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xResetTargetTime(NAL_ADAPTER_HANDLE Handle, bool Flag) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  E1000_WRITE_REG(hw, 0x3C, Flag ? 0x100 : 0);
  E1000_WRITE_REG(hw, E1000_TRGTTIML0, 0);
  E1000_WRITE_REG(hw, E1000_TRGTTIMH0, 0);
  // Clears the bit that _NalI8254xAdjustSystemTime sets while it rewrites the clock, and leaves
  // the other auxiliary controls alone.
  E1000_WRITE_REG(hw, E1000_TSAUXC, Read(hw, E1000_TSAUXC) & ~kSignBit);
  return NAL_SUCCESS;
}

// ---- queues, filters, wake-up ------------------------------------------------------------------

uint32_t _NalI8254xGetMsiXVectorMask(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  // The masks have bits 0 to 4 set for the 82574 and for the I210 and later, and bits 0 to 24 for
  // the 82576 through the I354. Zero stands both for a type not listed and for a handle without
  // hardware.
  if (type == NAL_MAC_TYPE_82575) return 0xC0000F0F;
  if (type == NAL_MAC_TYPE_82574 || type >= NAL_MAC_TYPE_I210) return 0x1F;
  if (type >= NAL_MAC_TYPE_82576 && type <= NAL_MAC_TYPE_I354) return 0x1FFFFFF;
  return 0;
}

uint32_t _NalI8254xGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  return _NalI8254xHasMsiX(type) ? NAL_I8254X_MSIX_WINDOW : 0;
}

uint32_t _NalI8254xGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  // Kind 0 exists on every part here and kind 1 only from the 82580 on. An unknown kind gives
  // zero, just as a bad handle does, so the count alone does not tell them apart.
  if (Kind == 0) return 8;
  if (Kind == 1 && _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82580) return 8;
  return 0;
}

uint32_t _NalI8254xGetMaxIpSecSaCount(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  return _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82576 ? 256 : 0;
}

uint32_t _NalI8254xGetUsedIpSecSaCount(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // The count is nine bits wide, bits 8 to 16, because eight could not hold the full 256 that
  // _NalI8254xGetMaxIpSecSaCount reports.
  return hw ? (Read(hw, E1000_IPSEC_COUNT) >> 8) & 0x1FF : 0;
}

NAL_STATUS _NalI8254xGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *Queues, uint32_t *TableSize) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // Both results are required. When this fails neither is written, so the caller's initial values
  // remain.
  if (!Queues || !TableSize) return 1;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  *Queues = type == NAL_MAC_TYPE_I211 ? 2 : (type == NAL_MAC_TYPE_I210 || type == NAL_MAC_TYPE_I225) ? 4 : 8;
  *TableSize = kRssTableEntries;
  return NAL_SUCCESS;
}

// The table has 128 entries; an index beyond it has none (1).
uint32_t _NalI8254xGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // The error value 1 is also a valid queue number, so callers need to keep the index below the
  // table size themselves.
  if (!hw || Index >= kRssTableEntries) return 1;
  // Four entries share a register, one per byte, with the queue in the byte's low four bits. Index
  // 6 is read from E1000_RETA + 4 and shifted right by 16.
  return (Read(hw, E1000_RETA + 4 * (Index / 4)) >> (8 * (Index % 4))) & 0xF;
}

NAL_STATUS _NalI8254xReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Status) return 1;
  *Status = Read(hw, E1000_WUS);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Status bits are cleared by writing ones to them, so this drops every recorded wake-up cause at
  // once.
  E1000_WRITE_REG(hw, E1000_WUS, 0xFFFFFFFF);
  return NAL_SUCCESS;
}

// ---- stamps, clock period, time-stamp check ------------------------------------------------------

namespace {

// Time-stamp check messages go out under the link-state debug mask, so that mask has to be on for
// them to show.
constexpr NAL_DEBUG_MASK kTimesyncMask = NAL_DEBUG_LINK_STATE;
constexpr uint64_t kBasePeriodNs = 16;
constexpr uint64_t k82580BasePeriodNs = 1;
constexpr int32_t kNanosecondUnit = 2;
constexpr int32_t kDefaultPeriodUnit = 1;
constexpr uint32_t kIncrementForm16Ns = 0, kIncrementForm1Ns = 2;
// Time stamping on in TSYNCTXCTL/TSYNCRXCTL.
constexpr uint32_t kTimestampEnable = 1u << 4;
// The first ethertype filter recognises PTP frames (0x88F7) and stamps them.
constexpr uint32_t E1000_ETQF0 = 0x5CB0, kEtqfPtpTimestamped = 0xC40088F7;
constexpr uint32_t kPtpControl = 0x5F50, kPtpControlClear = 0x100;
// The 82574 and type 52 take the PTP ethertype in a register of its own.
constexpr uint32_t kPtpEthertype = 0xB634, kPtpEthertypeValue = 0x88F7, kPtpEthertypeClear = 0x010088F7;

// Reading the high half of a latched stamp lets the register take the next
// one.
NAL_STATUS Unlatch(NAL_ADAPTER_HANDLE Handle, uint32_t control, uint32_t low, uint32_t high) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Nothing latched is reported as NAL_NO_TIMESTAMP, not as success, so a caller that clears as a
  // precaution has to accept that status too.
  if (!(Read(hw, control) & kValid)) return NAL_NO_TIMESTAMP;
  (void)Read(hw, low);
  (void)Read(hw, high);
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalI8254xClearTxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  return Unlatch(Handle, E1000_TSYNCTXCTL, E1000_TXSTMPL, E1000_TXSTMPH);
}

NAL_STATUS _NalI8254xClearRxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  return Unlatch(Handle, E1000_TSYNCRXCTL, E1000_RXSTMPL, E1000_RXSTMPH);
}

// Sets the increment to the 16 ns base divided by the requested period. A request of 4 ns gives 16
// / 4 = 4 and writes 0x01000004. A period that is zero, longer than the base or not convertible to
// a common unit selects the base period and still returns success, so ClockPeriod is where to see
// what was taken.
NAL_STATUS _NalI8254xSetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Period) return 1;
  // Normalizing may rewrite both values to reach a common unit, so it works on a copy. ClockPeriod
  // then keeps the period in the unit the caller used.
  NAL_TIME_VALUE period = *Period;
  NAL_TIME_VALUE base = {kBasePeriodNs, kNanosecondUnit};
  const bool comparable = NalNormalizeTimeValues(&period, &base) == NAL_SUCCESS;
  if (comparable && period.Value != 0 && period.Value <= base.Value) {
    E1000_WRITE_REG(&block->Hw, E1000_TIMINCA, static_cast<uint32_t>(base.Value / period.Value) | kIncrementPeriodOne);
    block->ClockPeriod = *Period;
    return NAL_SUCCESS;
  }
  // A period the clock cannot take runs the clock at its base period.
  block->ClockPeriod = NAL_TIME_VALUE{kBasePeriodNs, kNanosecondUnit};
  E1000_WRITE_REG(&block->Hw, E1000_TIMINCA, kIncrementPeriodOne | 1);
  return NAL_SUCCESS;
}

NAL_STATUS _Nal82580SetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Period) return 1;
  // Whatever the caller asked, the clock counts in its own nanoseconds.
  block->ClockPeriod = NAL_TIME_VALUE{k82580BasePeriodNs, kNanosecondUnit};
  // Zero means no correction to the clock's rate, so this also discards whatever
  // _Nal82580AdjustTimesyncIncrement had built up.
  E1000_WRITE_REG(&block->Hw, E1000_TIMINCA, 0);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetTimesyncDefaults(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_I8254X_TIMESYNC_SETTINGS settings;
  // Everything not set below stays zero, the period value included. On parts before the 82580 a
  // zero period makes _NalI8254xSetTimesyncClockPeriod fall back to 16 ns.
  memset(&settings, 0, sizeof(settings));
  settings.PeriodUnit = kDefaultPeriodUnit;
  settings.IncrementForm =
      _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82580 ? kIncrementForm1Ns : kIncrementForm16Ns;
  return NalSetTimesyncConfiguration(Handle, &settings);
}

NAL_STATUS _NalI8254xSetupTimesync(NAL_ADAPTER_HANDLE Handle, bool On, bool Reset) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_MAC_TYPE type = adapter->MacType;
  if (!HasTimesync(type)) return NAL_FEATURE_NOT_SUPPORTED;
  // The reset comes before the On test, so defaults are stored even when stamping is being
  // switched off.
  if (Reset) {
    const NAL_STATUS status = _NalI8254xSetTimesyncDefaults(Handle);
    if (status != NAL_SUCCESS) return status;
  }
  if (!On) {
    // Switching off clears only the enable bits and then reads the high halves to release any
    // stamp still held. The increment and the PTP filter are left as they were.
    E1000_WRITE_REG(hw, E1000_TSYNCTXCTL, Read(hw, E1000_TSYNCTXCTL) & ~kTimestampEnable);
    E1000_WRITE_REG(hw, E1000_TSYNCRXCTL, Read(hw, E1000_TSYNCRXCTL) & ~kTimestampEnable);
    (void)Read(hw, E1000_RXSTMPH);
    (void)Read(hw, E1000_TXSTMPH);
    return NAL_SUCCESS;
  }
  NAL_I8254X_TIMESYNC_SETTINGS settings;
  // Has to stay after the reset step, so that defaults stored there are the settings used from
  // here on.
  memcpy(&settings, adapter->TimesyncSettings, sizeof(settings));
  // Written whole, unlike in the switch-off path, so any other control bits in the two registers
  // are cleared.
  E1000_WRITE_REG(hw, E1000_TSYNCTXCTL, kTimestampEnable);
  E1000_WRITE_REG(hw, E1000_TSYNCRXCTL, kTimestampEnable);
  const NAL_TIME_VALUE period = {settings.PeriodValue, settings.PeriodUnit};
  if (type >= NAL_MAC_TYPE_82580) {
    _Nal82580SetTimesyncClockPeriod(Handle, &period);
  } else {
    _NalI8254xSetTimesyncClockPeriod(Handle, &period);
  }
  // The 82576 and the 82580 and later keep a target time; it starts cleared,
  // with no pin driven from it.
  if (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) _NalI8254xResetTargetTime(Handle, false);
  if (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) {
    E1000_WRITE_REG(hw, E1000_ETQF0, kEtqfPtpTimestamped);
    // Flag has the same sense in both branches: when it is unset an extra bit is written, bit 8
    // here and bit 24 in the separate ethertype register.
    E1000_WRITE_REG(hw, kPtpControl, settings.Flag ? 0 : kPtpControlClear);
  } else {
    E1000_WRITE_REG(hw, kPtpEthertype, settings.Flag ? kPtpEthertypeValue : kPtpEthertypeClear);
  }
  // Reading the stamps lets whatever was latched before go.
  const uint32_t unlatch[] = {E1000_RXSTMPH,    E1000_TXSTMPH,    E1000_RXSATRH,
                              E1000_TSYNCTXCTL, E1000_TSYNCRXCTL, E1000_TSYNCRXCTL};
  for (uint32_t reg : unlatch) (void)Read(hw, reg);
  return NAL_SUCCESS;
}

namespace {

// One direction's stamp for the timestamp check: it must be latched (the
// valid bit of its control register) and not zero.
struct StampCheck {
  uint32_t control, low, high;
  const char *not_valid_format;      // the control register's value
  const char *control_again_format;  // a second report of it, or null
  const char *zero_format;           // the two halves
};

// clang-format off
constexpr StampCheck kStampChecks[] = {
    {E1000_TSYNCRXCTL, E1000_RXSTMPL, E1000_RXSTMPH, "Valid Bit not set for Rx 0x%X\n", "TSYNCRXCTL set to Rx 0x%X\n",
     "Timestamp is 0 for Rx %d %d\n"},
    {E1000_TSYNCTXCTL, E1000_TXSTMPL, E1000_TXSTMPH, "Valid Bit not set for Tx %d\n", nullptr,
     "Timestamp is 0 for Tx %d %d\n"},
};
// clang-format on

}  // namespace

// Both directions are checked even after one fails.
NAL_STATUS _NalI8254xCheckTimesyncTimestamps(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  for (const StampCheck &check : kStampChecks) {
    const uint32_t control = Read(hw, check.control);
    if (!(control & kValid)) {
      NalDebugPrint(kTimesyncMask, check.not_valid_format, control);
      if (check.control_again_format) NalDebugPrint(kTimesyncMask, check.control_again_format, control);
      status = NAL_REGISTER_TEST_FAILED;
      continue;
    }
    // The low half is read first because reading the high half releases the stamp. The check
    // therefore uses up what it examines, and a later _NalI8254xGetRxTimestamp or
    // _NalI8254xGetTxTimestamp will not return the same stamp.
    const uint32_t low = Read(hw, check.low), high = Read(hw, check.high);
    // Only a stamp with both halves zero fails; a zero low half on its own is an ordinary clock
    // value.
    if (low == 0 && high == 0) {
      NalDebugPrint(kTimesyncMask, check.zero_format, low, high);
      status = NAL_REGISTER_TEST_FAILED;
    }
  }
  return status;
}

// ---- RSS set-up ----------------------------------------------------------------------------------

namespace {

constexpr uint32_t E1000_MRQC = 0x5818, E1000_RSSRK = 0x5C80, E1000_RXCSUM = 0x5000;
constexpr uint32_t kMrqcRss = 0x330002;  // RSS on, hashing TCP/IPv4, IPv4, TCP/IPv6, IPv6
// The receive descriptor has one field for either the packet checksum or the RSS hash, so the
// checksum has to be off for the hash to be delivered.
constexpr uint32_t kRxcsumPacketChecksumOff = 1u << 13;
constexpr uint32_t kRssSettleMs = 100;
// The verification key of the published RSS (Toeplitz) hash.
constexpr uint8_t kRssKey[40] = {0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
                                 0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
                                 0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA};

}  // namespace

NAL_STATUS _NalI8254xSetupRss(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Enable) {
    // Turning RSS off clears the whole control register but leaves the redirection table and the
    // key in place; enabling writes both again.
    E1000_WRITE_REG(hw, E1000_MRQC, 0);
    E1000_WRITE_REG(hw, E1000_RXCSUM, Read(hw, E1000_RXCSUM) & ~kRxcsumPacketChecksumOff);
    return NAL_SUCCESS;
  }
  uint32_t queues = 0, entries = 0;
  // The handle has been checked, so this succeeds and queues is not zero. Were it to fail, entries
  // would stay zero too, and the loop with its division by queues would not run.
  _NalI8254xGetRssHwSpecs(Handle, &queues, &entries);
  for (uint32_t entry = 0; entry < entries; entry += 4) {
    uint32_t value = 0;
    // Queues are dealt out in turn, one per byte, lowest entry in the lowest byte. With four
    // queues every register gets 0x03020100; with two, 0x01000100.
    for (uint32_t k = 0; k < 4; k++) value |= ((entry + k) % queues) << (8 * k);
    E1000_WRITE_REG(hw, E1000_RETA + entry, value);
  }
  NalDelayMilliseconds(kRssSettleMs);
  E1000_WRITE_REG(hw, E1000_MRQC, Read(hw, E1000_MRQC) | kMrqcRss);
  // The 40 key bytes fill ten registers, the first byte of each group in the lowest bits. The
  // fourth byte is cast before its shift because a value of 0x80 or more moved up by 24 does not
  // fit a signed int.
  for (uint32_t i = 0; i < sizeof(kRssKey); i += 4)
    E1000_WRITE_REG(hw, E1000_RSSRK + i,
                    kRssKey[i] | (kRssKey[i + 1] << 8) | (kRssKey[i + 2] << 16) | ((uint32_t)kRssKey[i + 3] << 24));
  E1000_WRITE_REG(hw, E1000_RXCSUM, Read(hw, E1000_RXCSUM) | kRxcsumPacketChecksumOff);
  return NAL_SUCCESS;
}

namespace {

NAL_STATUS AdjustTimeIncrementSlot(NAL_ADAPTER_HANDLE Handle, uint64_t Base, uint64_t Adjustment) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The slot carries its arguments as 64-bit unsigned values. Only the low 32 bits count, and the
  // adjustment's are read as signed, so 0xFFFFFFFF means -1.
  const int32_t adjustment = static_cast<int32_t>(Adjustment);
  return _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82580
             ? _Nal82580AdjustTimesyncIncrement(Handle, static_cast<uint32_t>(Base), adjustment)
             : _NalI8254xAdjustTimesyncIncrement(Handle, static_cast<uint32_t>(Base), adjustment);
}

NAL_STATUS AdjustSystemTimeSlot(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment) {
  // The offset arrives as the bit pattern of a signed number, so 0xFFFFFFFFFFFFFFFB moves the
  // clock back by 5.
  return _NalI8254xAdjustSystemTime(Handle, static_cast<int64_t>(Adjustment));
}

NAL_STATUS RxSequenceIdSlot(NAL_ADAPTER_HANDLE Handle, uint16_t *SequenceId) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  *SequenceId = _NalI8254xGetRxSequenceId(Handle);
  return NAL_SUCCESS;
}

}  // namespace

void _NalI8254xSetupTimesyncSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  f->NalGetMsiXBarSize = _NalI8254xGetMsiXBarSize;
  f->NalGetRxFilterCount = _NalI8254xGetRxFilterCount;
  f->NalGetMaxIpSecSaCount = _NalI8254xGetMaxIpSecSaCount;
  f->_NalGetUsedIpSecSaCount = _NalI8254xGetUsedIpSecSaCount;
  // Slots for features the type lacks are set to null, not left alone, so nothing stored earlier
  // in the table survives. The support query is filled for every type, so it can be asked even
  // where the clock slots are empty.
  const bool timesync = HasTimesync(type);
  f->NalIsTimesyncSupported = NalGenericSlot(_NalI8254xIsTimesyncSupported);
  f->NalGetSystemTime = timesync ? _NalI8254xGetSystemTime : nullptr;
  f->NalAdjustTimeIncrement = timesync ? AdjustTimeIncrementSlot : nullptr;
  f->NalAdjustSystemTime = timesync ? AdjustSystemTimeSlot : nullptr;
  f->NalGetTxTimestamp = timesync ? _NalI8254xGetTxTimestamp : nullptr;
  f->NalGetRxTimestamp = timesync ? _NalI8254xGetRxTimestamp : nullptr;
  f->NalClearTxTimestamp = timesync ? _NalI8254xClearTxTimestamp : nullptr;
  f->NalClearRxTimestamp = timesync ? _NalI8254xClearRxTimestamp : nullptr;
  f->NalGetRxSequenceId = timesync && type < NAL_MAC_TYPE_I210 ? RxSequenceIdSlot : nullptr;
  f->NalSetTimesyncClockPeriod = timesync ? NalGenericSlot(_NalI8254xSetTimesyncClockPeriod) : nullptr;
  f->NalCheckTimesyncTimestamps = timesync ? _NalI8254xCheckTimesyncTimestamps : nullptr;
  const bool from_82580 = type >= NAL_MAC_TYPE_82580;
  f->_NalGetRssHwSpecs = from_82580 ? _NalI8254xGetRssHwSpecs : nullptr;
  f->_NalGetRssRedirectionTableEntry = from_82580 ? _NalI8254xGetRssRedirectionTableEntry : nullptr;
  f->NalSetupRss = from_82580 ? NalGenericSlot(_NalI8254xSetupRss) : nullptr;
  f->NalReadWakeUpStatus = from_82580 ? _NalI8254xReadWakeUpStatus : nullptr;
  f->NalClearWakeUpStatus = from_82580 ? _NalI8254xClearWakeUpStatus : nullptr;
}
