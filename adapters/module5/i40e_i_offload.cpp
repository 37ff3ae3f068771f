// NAL module 5: the offload-mode switch, the IEEE 1588 timesync registers,
// the transmit offload parameters, UDP tunnels and the UVL PHY check.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_link.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_switch.h"

namespace {

constexpr uint32_t kSysTimeLow = 0x1E4100;
constexpr uint32_t kSysTimeHigh = 0x1E4120;
constexpr uint32_t kTimeAdjust = 0x1E4280;
constexpr uint32_t kIncrementLow = 0x1E4040;
constexpr uint32_t kIncrementHigh = 0x1E4060;
constexpr uint32_t kTimesyncControl = 0x1E4200;
constexpr uint32_t kTimesyncRxControl = 0x85020;
constexpr uint32_t kTxStampStatus = 0x1E4220;
constexpr uint32_t kTxStampLow = 0x1E41C0;
constexpr uint32_t kTxStampHigh = 0x1E41E0;
constexpr uint32_t kRxStampStatus = 0x85140;
constexpr uint32_t kRxStampLow = 0x85040;
constexpr uint32_t kRxStampHigh = 0x850C0;
// Distance between the four receive stamp slots, for both halves: the low half of slot 3 sits at
// 0x85040 + 3 * 32 = 0x850A0.
constexpr uint32_t kRxStampStride = 32;
constexpr uint32_t kTimesyncEnable = 0x80000000u;
constexpr uint32_t kMacControl = 0x1E3560;
constexpr uint32_t kMacControlAlternate = 0x1E2000;
constexpr uint16_t kMaxFrame = 9728;
constexpr uint32_t kSettleMs = 100;
constexpr uint32_t kDefaultPeriod = 1600;  // in unit 1 (1000^1 below the base unit)
constexpr int32_t kDefaultUnit = 1;
constexpr NAL_DEBUG_MASK kOffloadMask = 0x100000;

// Bit 24 is also kRssMode, so switching that mode on runs both the MAC step and the RSS step of
// _NalI40eSetOffloadMode.
constexpr uint32_t kCrcOnModes = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 13) | (1u << 21) | (1u << 24);
constexpr uint32_t kCrcOffModes = (1u << 4) | (1u << 6) | (1u << 7) | (1u << 22);
constexpr uint32_t kTimesyncMode = 1u << 16;
constexpr uint32_t kRssMode = 1u << 24;

// The status of the read is dropped. The zero start value gives callers a defined result if the
// read leaves its output alone.
uint32_t Read(NAL_ADAPTER_HANDLE Handle, uint32_t reg) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, reg, &value);
  return value;
}

void Write(NAL_ADAPTER_HANDLE Handle, uint32_t reg, uint32_t value) { NalWriteMacRegister32(Handle, reg, value); }

// The increment is 38 bits wide: the low register holds 32 bits and the high register the top 6.
uint64_t Increment(NAL_ADAPTER_HANDLE Handle) {
  return ((uint64_t)(Read(Handle, kIncrementHigh) & 0x3F) << 32) | Read(Handle, kIncrementLow);
}

// Bits above 37 are cut off by the mask, so callers must pass a value that fits in 38 bits.
void SetIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t increment) {
  Write(Handle, kIncrementLow, (uint32_t)increment);
  Write(Handle, kIncrementHigh, (uint32_t)(increment >> 32) & 0x3F);
}

// Turns a period in thousandths of the base unit into a fixed-point increment with 33 fraction
// bits. Shifting before dividing keeps the fraction: 1600 gives (1600 << 33) / 1000 = 0x333333333,
// written as high 0x3 and low 0x33333333. The shift stays within 64 bits for values below 2^31.
uint64_t PeriodIncrement(uint64_t value) { return (value << 33) / 1000; }

NAL_STATUS MacConfig(NAL_ADAPTER_HANDLE Handle, bool crc) {
  i40e_status sc = I40E_SUCCESS;
  // The helper's own return value only says that the command failed; sc carries the firmware
  // layer's code out for the message.
  if (_NalI40eOnToolsAq(
          Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0603(h, kMaxFrame, crc, 0, false, nullptr); }, &sc)) {
    NalDebugPrint(kOffloadMask, "Error - failed to set mac config (SC %d)\n", sc);
    return NAL_FEATURE_NOT_SUPPORTED;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Configure and Enable are independent. Configure resets the clock rate to the default period,
// while the mode switch passes false for it, so toggling timesync keeps a rate that was adjusted
// earlier.
NAL_STATUS _NalI40eSetupTimesyncOffload(NAL_ADAPTER_HANDLE Handle, bool Configure, bool Enable) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (Configure) {
    // These three fields are the reference that the later rate changes are limited against. They
    // describe the default rate and do not follow those changes.
    hw->timesync_period = kDefaultPeriod;
    hw->timesync_unit = kDefaultUnit;
    hw->timesync_base_increment = PeriodIncrement(kDefaultPeriod);
    SetIncrement(Handle, hw->timesync_base_increment);
  }
  const uint32_t control = Read(Handle, kTimesyncControl), rx = Read(Handle, kTimesyncRxControl);
  // Only the enable bit changes in the two control registers; the other bits are written back as
  // they were read.
  Write(Handle, kTimesyncControl, Enable ? control | kTimesyncEnable : control & ~kTimesyncEnable);
  Write(Handle, kTimesyncRxControl, Enable ? rx | kTimesyncEnable : rx & ~kTimesyncEnable);
  // Reading out stamps that are still latched keeps an old one from being handed out after
  // timesync is enabled again.
  if (!Enable) {
    _NalI40eClearTxTimestamp(Handle);
    _NalI40eClearRxTimestamp(Handle);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time) {
  if (!_NalI40eGetHw(Handle) || !Time) return NAL_INVALID_PARAMETER;
  // The low half must be read first, in a statement of its own: that read latches the high half,
  // so the two belong to the same instant. Joined in one expression, the compiler could choose the
  // order.
  const uint32_t low = Read(Handle, kSysTimeLow);
  *Time = ((uint64_t)Read(Handle, kSysTimeHigh) << 32) | low;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp) {
  if (!_NalI40eGetHw(Handle) || !Timestamp) return NAL_INVALID_PARAMETER;
  // Bit 0 tells that a stamp is latched. Without it the stamp registers are not read and
  // *Timestamp stays untouched.
  if (!(Read(Handle, kTxStampStatus) & 1)) return NAL_NO_TIMESTAMP;
  const uint32_t low = Read(Handle, kTxStampLow);
  *Timestamp = ((uint64_t)Read(Handle, kTxStampHigh) << 32) | low;
  return NAL_SUCCESS;
}

// Clears by reading the stamp and throwing it away. NAL_NO_TIMESTAMP from here just means that
// nothing was pending, which is why the disable path ignores the result.
NAL_STATUS _NalI40eClearTxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  uint64_t stamp = 0;
  return _NalI40eGetTxTimestamp(Handle, &stamp);
}

NAL_STATUS _NalI40eGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp) {
  if (!_NalI40eGetHw(Handle) || !Timestamp) return NAL_INVALID_PARAMETER;
  const uint32_t latched = Read(Handle, kRxStampStatus) & 0xF;
  if (!latched) return NAL_NO_TIMESTAMP;
  // Each latched slot is read, which also empties it, and a later slot overwrites an earlier one.
  // With latched = 0b0101, slots 0 and 2 are read and the caller gets the stamp of slot 2.
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(latched & (1u << i))) continue;
    const uint32_t low = Read(Handle, kRxStampLow + kRxStampStride * i);
    *Timestamp = ((uint64_t)Read(Handle, kRxStampHigh + kRxStampStride * i) << 32) | low;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eClearRxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  uint64_t stamp = 0;
  return _NalI40eGetRxTimestamp(Handle, &stamp);
}

NAL_STATUS _NalI40eAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  // Adjustment is a signed offset carried in an unsigned parameter: 0xFFFFFFFFFFFFFFFB means -5.
  // The magnitude is formed in unsigned arithmetic, so even the most negative value does not
  // overflow.
  const int64_t offset = (int64_t)Adjustment;
  const uint64_t magnitude = offset < 0 ? 0 - Adjustment : Adjustment;
  if (magnitude == 0) return NAL_SUCCESS;
  // The adjust register takes a 31-bit magnitude with the sign in bit 31, so -5 is written as
  // 0x80000005. Larger offsets would run into the sign bit and take the path below.
  if (magnitude < 0x80000000ull) {
    Write(Handle, kTimeAdjust, (uint32_t)magnitude | (offset < 0 ? 0x80000000u : 0));
    return NAL_SUCCESS;
  }
  uint64_t now = 0;
  _NalI40eGetSystemTime(Handle, &now);
  // Unsigned wraparound makes this addition work for negative offsets too.
  now += Adjustment;
  // Low half first: the clock takes over the new time when the high half is written.
  Write(Handle, kSysTimeLow, (uint32_t)now);
  Write(Handle, kSysTimeHigh, (uint32_t)(now >> 32));
  return NAL_SUCCESS;
}

// Speeds the clock up relative to the increment now in the registers, so repeated calls add up.
// The quotient is a whole number, so an Amount smaller than Divisor changes nothing, and a zero
// Divisor is accepted as no change.
NAL_STATUS _NalI40eAdjustTimeIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t Divisor, uint64_t Amount) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (Divisor == 0) return NAL_SUCCESS;
  uint64_t increment = Increment(Handle) + Amount / Divisor;
  // The ceiling is one and a half times the configured base, not the current rate. For the default
  // base of 13743895347 that is 20615843020.
  const uint64_t ceiling = hw->timesync_base_increment + hw->timesync_base_increment / 2;
  if (increment > ceiling) increment = ceiling;
  SetIncrement(Handle, increment);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eSetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Period) return NAL_INVALID_PARAMETER;
  // The request is checked against the configured period, not the last one set, so a series of
  // calls cannot drift out of the allowed band.
  NAL_TIME_VALUE base = {hw->timesync_period, hw->timesync_unit};
  NAL_TIME_VALUE asked = *Period;
  // Both values must share an exponent before they can be compared, and it must be the stored
  // unit, because PeriodIncrement expects thousandths.
  if (NalNormalizeTimeValues(&base, &asked) != NAL_SUCCESS || asked.Exponent != hw->timesync_unit)
    return NAL_INVALID_PARAMETER;
  // The band is half the base period either way, ends included: with a base of 1600, 800 to 2400
  // is accepted.
  if (asked.Value < base.Value - base.Value / 2 || asked.Value > base.Value + base.Value / 2)
    return NAL_INVALID_PARAMETER;
  SetIncrement(Handle, PeriodIncrement(asked.Value));
  return NAL_SUCCESS;
}

// Applies only the difference between the recorded modes and the requested ones. Mode is the
// complete new set, not a list of additions, so a bit left out is a mode switched off.
NAL_STATUS _NalI40eSetOffloadMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  NalDebugPrint(kOffloadMask, "Entering %s\n", "_NalI40eSetOffloadMode");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  const uint32_t current = adapter->OffloadModesEnabled;
  // With current = 0x5 and Mode = 0x6, on is 0x2 and off is 0x1; bit 2 is in both and causes no
  // work.
  const uint32_t on = Mode & ~current, off = current & ~Mode;
  NAL_STATUS status = NAL_SUCCESS;
  // The two MAC steps react only to modes being switched on; dropping such a mode leaves the MAC
  // configuration alone. If one call switches on modes of both groups, the CRC-off step runs last
  // and decides.
  if (on & kCrcOnModes) {
    status = MacConfig(Handle, true);
    if (status) return status;
    const uint32_t reg = hw->alternate_speed ? kMacControlAlternate : kMacControl;
    const uint32_t bit = hw->alternate_speed ? (1u << 10) : (1u << 3);
    uint32_t value = 0;
    _NalI40eAqReadMacRegister32(Handle, reg, &value);
    _NalI40eAqWriteMacRegister32(Handle, reg, value | bit);
    i40e_msec_delay(hw, kSettleMs);
  }
  if (on & kCrcOffModes) {
    status = MacConfig(Handle, false);
    if (status) return status;
    i40e_msec_delay(hw, kSettleMs);
  }
  if ((on | off) & kTimesyncMode) {
    // Configure is false so that the clock rate survives. The block runs only if the bit changed,
    // so a clear bit in on means it was switched off.
    status = _NalI40eSetupTimesyncOffload(Handle, false, (on & kTimesyncMode) != 0);
    if (status) {
      NalDebugPrint(kOffloadMask, "%s fail on _NalI40eSetupTimesyncOffload \n", "_NalI40eSetOffloadMode");
      return status;
    }
  }
  if ((on | off) & kRssMode) {
    status = _NalI40eSetupRss(Handle, (on & kRssMode) != 0);
    if (status) {
      NalDebugPrint(kOffloadMask, "%s fail on _NalI40eSetupRss \n", "_NalI40eSetOffloadMode");
      return status;
    }
  }
  // The mask is recorded only after every step succeeded. After an early return the old mask
  // remains, so a repeated call works out the same differences and runs the steps again.
  adapter->OffloadModesEnabled = Mode;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  // Parameters is an address passed as an integer. It must point to at least as many readable
  // bytes as TransmitOffloadParameters holds.
  const uint8_t *record = (const uint8_t *)(uintptr_t)Parameters;
  if (!hw || !record) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // An identical record leaves new_offload_context alone, so the flag is raised only for a real
  // change. It is not lowered here.
  if (memcmp(adapter->TransmitOffloadParameters, record, sizeof(adapter->TransmitOffloadParameters)) != 0) {
    memcpy(adapter->TransmitOffloadParameters, record, sizeof(adapter->TransmitOffloadParameters));
    hw->new_offload_context = 1;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eAddUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Index) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  uint8_t index = 0;
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0b00(h, Port, Type, &index, nullptr); }))
    return NAL_CONFIGURATION_FAILED;
  // Index is an optional output address passed as an integer; zero means that the caller does not
  // want it. Exactly one byte is written there.
  if (Index) *(uint8_t *)(uintptr_t)Index = index;
  return NAL_SUCCESS;
}

// Takes the index that _NalI40eAddUdpTunnel hands back, not the UDP port number.
NAL_STATUS _NalI40eDelUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint8_t Index) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0b01(h, Index, nullptr); }))
    return NAL_CONFIGURATION_FAILED;
  return NAL_SUCCESS;
}

// The adapter is used without a check, so the handle must be valid. X722 passes at once; an X710
// must have a device ID from 0x1583 to 0x1585 and then pass the EEPROM test.
bool _NalI40eIsUvlPhySupported(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->MacType == NAL_MAC_TYPE_I40E_X722) return true;
  if (adapter->MacType != NAL_MAC_TYPE_I40E_X710 || adapter->DeviceId < 0x1583 || adapter->DeviceId > 0x1585)
    return false;
  static const uint32_t kWords[] = {0x49, 0x4D, 0x4E};
  for (uint32_t word : kWords) {
    uint16_t value = 0xFFFF;
    // One unreadable word, or one holding 0xFFFF or 0x7FFF, is enough to answer false; all three
    // must hold something else.
    if (NalReadEeprom16(Handle, word, &value) != NAL_SUCCESS || value == 0xFFFF || value == 0x7FFF) return false;
  }
  return true;
}
