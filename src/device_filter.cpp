// The device API's receive filters: receive addresses, VLAN, EtherType, the
// tuple and flow-director configurations kept in the adapter record, VMDq,
// virtual functions, FCoE and UDP tunnels.
#include "src/adapter_i.h"

#include <string.h>

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

// Generated port pairs step through bases of 30 and draw their offsets from
// these primes, so that neighbouring pairs never repeat a port.
constexpr uint16_t kPortPrimes[] = {1, 7, 11, 13, 17, 19, 23, 29};
// 8 primes; the generator takes its index modulo this count to wrap around the table.
constexpr uint32_t kPortPrimeCount = sizeof(kPortPrimes) / sizeof(kPortPrimes[0]);
// Must stay larger than the largest prime, 29. Each step's ports then lie in their own window,
// such as 31 to 59 for step 0 and 61 to 89 for step 1.
constexpr uint32_t kPortBaseStep = 30;
// The last base below this is 59970, which gives ports 60029 and 60001, so the casts to uint16_t
// in GenerateEntries lose nothing. Raising the limit towards 65536 would let ports wrap.
constexpr uint32_t kTupleBaseLimit = 60000;
// The last base below this is 7980, so generated flow-director ports end at 8021 and 8023.
constexpr uint32_t kFlowDirectorBaseLimit = 8000;
// Entries are spread over queues 0, 1 and 2 by their index modulo 3.
constexpr uint32_t kGeneratedQueues = 3;
// From this MAC type on the generated tuple entries all go to queue 0.
constexpr NAL_MAC_TYPE kSingleQueueTupleMacType = 64;
constexpr uint16_t kFlowDirectorFlagValid = 1;
constexpr uint16_t kFlowDirectorTypeIpv4 = 0x0800;
constexpr uint32_t kAddressDwords = 4;

// What differs between the two kinds of filter configuration.
struct TupleKind {
  using Configuration = NAL_TUPLE_FILTER_CONFIGURATION;
  using Row = NAL_TUPLE_FILTER_ROW;
  static constexpr uint32_t FilterType = NAL_RX_FILTER_TUPLE;
  static constexpr uint32_t BaseLimit = kTupleBaseLimit;
  // Returns a reference into the adapter record, so what the shared templates assign through it is
  // what the adapter keeps.
  static Configuration &Of(NAL_ADAPTER_STRUCTURE *Adapter) { return Adapter->TupleFilterConfiguration; }
  // The number of rows the table was allocated with, not the number of filters in use.
  // SetConfiguration and GetConfiguration bound their copies by it.
  static uint32_t &RowCount(NAL_ADAPTER_STRUCTURE *Adapter) { return Adapter->TupleFilterRowCount; }
  // Each side is compared only with its own side: a row whose FirstPort is 37 blocks a pair with
  // first 37, but not one with second 37. One matching field is enough. Generated ports start at
  // 31, so a zeroed row blocks nothing.
  static bool Collides(const Row &Filter, uint16_t First, uint16_t Second) {
    return Filter.FirstAddress == First || Filter.FirstPort == First || Filter.SecondAddress == Second ||
           Filter.SecondPort == Second;
  }
  // The same number serves as address and port on each side, which is why Collides tests both
  // fields against it.
  static void Fill(Row &Entry, uint16_t First, uint16_t Second, uint32_t Index, NAL_ADAPTER_HANDLE Handle) {
    Entry.FirstAddress = First;
    Entry.FirstPort = First;
    Entry.SecondAddress = Second;
    Entry.SecondPort = Second;
    Entry.Queue =
        NalGetMacType(Handle) >= kSingleQueueTupleMacType ? 0 : static_cast<uint8_t>(Index % kGeneratedQueues);
  }
};

// Offers the same members as TupleKind, since the templates below reach a kind only through them.
// A member added for one kind is needed in the other as soon as a template uses it.
struct FlowDirectorKind {
  using Configuration = NAL_FLOW_DIRECTOR_CONFIGURATION;
  using Row = NAL_FLOW_DIRECTOR_ROW;
  static constexpr uint32_t FilterType = NAL_RX_FILTER_FLOW_DIRECTOR;
  static constexpr uint32_t BaseLimit = kFlowDirectorBaseLimit;
  static Configuration &Of(NAL_ADAPTER_STRUCTURE *Adapter) { return Adapter->FlowDirectorConfiguration; }
  static uint32_t &RowCount(NAL_ADAPTER_STRUCTURE *Adapter) { return Adapter->FlowDirectorRowCount; }
  // A filter's addresses are compared by their first dword, while the
  // generated entries carry the port in the last one.
  static bool Collides(const Row &Filter, uint16_t First, uint16_t Second) {
    return Filter.FirstAddress[0] == First || Filter.FirstPort == First || Filter.SecondAddress[0] == Second ||
           Filter.SecondPort == Second;
  }
  static void Fill(Row &Entry, uint16_t First, uint16_t Second, uint32_t Index, NAL_ADAPTER_HANDLE) {
    Entry.Flag = kFlowDirectorFlagValid;
    // Index 3, the last of the four dwords. The other three are not written here and keep what the
    // caller's configuration brought in.
    Entry.FirstAddress[kAddressDwords - 1] = First;
    Entry.FirstPort = First;
    Entry.SecondAddress[kAddressDwords - 1] = Second;
    Entry.SecondPort = Second;
    Entry.Type = kFlowDirectorTypeIpv4;
    Entry.Queue = static_cast<uint8_t>(Index % kGeneratedQueues);
  }
};

// Fills the configuration's generated entries with port pairs that none of
// the Count filter rows uses. Stops after the last entry or before a base
// that reaches the kind's limit; entries not reached keep what they held.
template <typename Kind>
void GenerateEntries(NAL_ADAPTER_HANDLE Handle, typename Kind::Configuration &Configuration, uint32_t Count) {
  // Counts the entries filled, while k counts the candidates tried. A collision uses up a
  // candidate but no entry, so the filled entries stay contiguous from index 0.
  uint32_t written = 0;
  for (uint32_t k = 0; written < NAL_GENERATED_FILTER_ENTRIES; k++) {
    uint32_t base = kPortBaseStep * k;
    // Ends the loop even when the rows block so many candidates that the entries can't all be
    // filled.
    if (base >= Kind::BaseLimit) {
      break;
    }
    // The added step keeps ports above 30 even at k = 0, which gives 31 and 37. At k = 1 the base
    // is 30 and the pair is 67 and 71. At k = 7 the second prime wraps to the start of the table,
    // giving 269 and 241, so second is not always the larger.
    uint16_t first = static_cast<uint16_t>(kPortPrimes[k % kPortPrimeCount] + base + kPortBaseStep);
    uint16_t second = static_cast<uint16_t>(kPortPrimes[(k + 1) % kPortPrimeCount] + base + kPortBaseStep);
    bool collides = false;
    for (uint32_t row = 0; row < Count && !collides; row++) {
      collides = Kind::Collides(Configuration.Rows[row], first, second);
    }
    if (!collides) {
      // The index passed is that of the entry, not of the candidate, so the queues keep cycling 0,
      // 1, 2 across skipped pairs.
      Kind::Fill(Configuration.Entries[written], first, second, written, Handle);
      written++;
    }
  }
}

// Stores the caller's settings in the adapter record, which owns its own row table. CopyRows 0
// stores the settings alone and needs a table from an earlier call; 1 also creates a missing
// table; other values copy rows but never allocate. With rows copied, the generated entries then
// replace those that came with the caller's settings.
template <typename Kind>
NAL_STATUS SetConfiguration(NAL_ADAPTER_HANDLE Handle, const typename Kind::Configuration *Configuration,
                            uint8_t CopyRows) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Configuration == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  typename Kind::Configuration &kept = Kind::Of(adapter);
  // Asks the family for its filter count, which is 0 when it gives no answer. That 0 still leads
  // to a one-row table, but no rows are copied.
  uint32_t count = NalGetRxFilterCount(Handle, Kind::FilterType);
  typename Kind::Row *rows = kept.Rows;
  // An existing table is reused and never resized, so later calls keep the size chosen at the
  // first one.
  if (rows == nullptr && CopyRows == 1) {
    // One row at least, so that an adapter without filters still has a table.
    uint32_t allocated = count != 0 ? count : 1;
    rows = static_cast<typename Kind::Row *>(NAL_ALLOC(sizeof(typename Kind::Row) * allocated));
    if (rows != nullptr) {
      // Rows that the copy below does not reach read as zeros rather than as stale heap contents.
      memset(rows, 0, sizeof(typename Kind::Row) * allocated);
      // Set only with a successful allocation, so the recorded size and the table change together.
      Kind::RowCount(adapter) = allocated;
    }
  }
  // Reached both when the allocation failed and when no table exists and CopyRows is not 1. The
  // record has not been changed yet.
  if (rows == nullptr) {
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  typename Kind::Row *callers_rows = Configuration->Rows;
  // The assignment also overwrites kept.Rows with the caller's pointer, so the next line puts the
  // adapter's table back. Without that the table would leak, and _NalFreeFilterConfigurations
  // would free the caller's memory.
  kept = *Configuration;
  kept.Rows = rows;
  if (CopyRows == 0) {
    return NAL_SUCCESS;
  }
  // By now the settings are stored, so this error means that the rows and generated entries were
  // not refreshed, not that the record is unchanged.
  if (callers_rows == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The table was sized by the filter count when it was made; a family that
  // answers a larger count later must not make the copy run past it.
  if (count > Kind::RowCount(adapter)) {
    count = Kind::RowCount(adapter);
  }
  // Reads count rows whatever the caller has, so the caller's array must hold at least as many as
  // the family's filter count, up to the size of the table.
  memcpy(rows, callers_rows, sizeof(typename Kind::Row) * count);
  // Must follow the copy, because the collision test reads the new rows from kept.Rows.
  GenerateEntries<Kind>(Handle, kept, count);
  return NAL_SUCCESS;
}

// Configuration is both input and output: its Rows pointer names the caller's buffer on entry, and
// the rest is overwritten. With null Rows the caller gets the settings and entries alone.
template <typename Kind>
NAL_STATUS GetConfiguration(NAL_ADAPTER_HANDLE Handle, typename Kind::Configuration *Configuration) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Configuration == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const typename Kind::Configuration &kept = Kind::Of(adapter);
  // Saved before the whole-structure assignment replaces it with the adapter's own pointer.
  typename Kind::Row *callers_rows = Configuration->Rows;
  *Configuration = kept;
  // Gives the caller its buffer back. Otherwise it would hold the adapter's table, which it
  // doesn't own and which _NalFreeFilterConfigurations releases.
  Configuration->Rows = callers_rows;
  // An adapter that was never given a table still answers success and leaves the caller's rows
  // untouched.
  if (callers_rows != nullptr && kept.Rows != nullptr) {
    uint32_t count = NalGetRxFilterCount(Handle, Kind::FilterType);
    // Keeps the read inside the table: with 4 rows allocated and a family now answering 8, 4 are
    // copied.
    if (count > Kind::RowCount(adapter)) {
      count = Kind::RowCount(adapter);
    }
    // No buffer size is passed in, so the caller must size its array beforehand, for instance from
    // NalGetRxFilterCount with the same filter type.
    memcpy(callers_rows, kept.Rows, sizeof(typename Kind::Row) * count);
  }
  return NAL_SUCCESS;
}

}  // namespace

uint32_t NalGetReceiveAddressCount(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetReceiveAddressCount>(uint32_t{0}, Handle);
}

NAL_STATUS NalSetReceiveAddress(NAL_ADAPTER_HANDLE Handle, const uint8_t *MacAddress, uint32_t Entry) {
  return _NalCallSlot<&F::NalSetReceiveAddress, NAL_INVALID_PARAMETER>(Handle, MacAddress != nullptr, MacAddress,
                                                                       Entry);
}

NAL_STATUS NalGetReceiveAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Entry, uint8_t *Buffer, uint64_t Argument1,
                                uint64_t Argument2) {
  return _NalCallSlot<&F::NalGetReceiveAddress, NAL_INVALID_PARAMETER>(Handle, Buffer != nullptr, Entry, Buffer,
                                                                       Argument1, Argument2);
}

// Takes the address as a 64-bit integer, unlike the calls around it that take a byte pointer.
bool NalIsAddressInRarTable(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Argument) {
  return _NalQuerySlot<&F::NalIsAddressInRarTable>(false, Handle, MacAddress, Argument);
}

NAL_STATUS NalSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  return _NalCallSlot<&F::NalSetAdapterMacAddress>(Handle, MacAddress != nullptr, Index, MacAddress);
}

NAL_STATUS NalSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags) {
  return _NalCallSlot<&F::NalSetPromiscuousMode>(Handle, true, Flags);
}

// Falls back to NAL_SUCCESS, so a family without this setting doesn't make callers fail. Success
// is therefore no proof that the setting was applied.
NAL_STATUS NalSetStoreBadPacket(NAL_ADAPTER_HANDLE Handle, uint8_t Store) {
  return _NalQuerySlot<&F::NalSetStoreBadPacket>(NAL_SUCCESS, Handle, Store);
}

bool NalIsVlanEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t VlanId) {
  return _NalQuerySlot<&F::NalIsVlanEnabled>(false, Handle, VlanId);
}

NAL_STATUS NalSetVlanFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::NalSetVlanFiltering, NAL_INVALID_PARAMETER>(Handle, true, Enable);
}

NAL_STATUS NalSetDoubleVlan(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::NalSetDoubleVlan>(Handle, true, Enable);
}

NAL_STATUS NalSetEtherTypeFilter(NAL_ADAPTER_HANDLE Handle, uint8_t Argument1, uint8_t Argument2, uint16_t EtherType,
                                 uint8_t Argument3) {
  return _NalCallSlot<&F::NalSetEtherTypeFilter>(Handle, true, Argument1, Argument2, EtherType, Argument3);
}

// The 0 fallback matters to the configuration templates above, which use the result directly as a
// row count.
uint32_t NalGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t FilterType) {
  return _NalQuerySlot<&F::NalGetRxFilterCount>(uint32_t{0}, Handle, FilterType);
}

NAL_STATUS NalSetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle,
                                          const NAL_TUPLE_FILTER_CONFIGURATION *Configuration, uint8_t CopyRows) {
  return SetConfiguration<TupleKind>(Handle, Configuration, CopyRows);
}

NAL_STATUS NalGetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_TUPLE_FILTER_CONFIGURATION *Configuration) {
  return GetConfiguration<TupleKind>(Handle, Configuration);
}

NAL_STATUS NalSetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle,
                                           const NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration, uint8_t CopyRows) {
  return SetConfiguration<FlowDirectorKind>(Handle, Configuration, CopyRows);
}

NAL_STATUS NalGetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration) {
  return GetConfiguration<FlowDirectorKind>(Handle, Configuration);
}

// Releases both row tables and resets their sizes. Clearing the pointers prevents a second free
// and lets a later set call with CopyRows 1 allocate afresh. The other settings and the generated
// entries stay in the record.
void _NalFreeFilterConfigurations(NAL_ADAPTER_STRUCTURE *Adapter) {
  NAL_FREE(Adapter->TupleFilterConfiguration.Rows);
  Adapter->TupleFilterConfiguration.Rows = nullptr;
  Adapter->TupleFilterRowCount = 0;
  NAL_FREE(Adapter->FlowDirectorConfiguration.Rows);
  Adapter->FlowDirectorConfiguration.Rows = nullptr;
  Adapter->FlowDirectorRowCount = 0;
}

NAL_STATUS NalEnableVmdq(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::NalEnableVmdq, NAL_INVALID_PARAMETER>(Handle, true, Enable);
}

NAL_STATUS NalGetVmdqCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *PoolCount, uint32_t *QueuesPerPool,
                                  uint8_t *Flag) {
  // Without an answer from the family the adapter counts as one pool of one queue.
  if (PoolCount != nullptr) *PoolCount = 1;
  // The defaults are written before the query, so they stand if the slot is never called. Each
  // output may be null here, but the pointers are passed on to the family unchanged.
  if (QueuesPerPool != nullptr) *QueuesPerPool = 1;
  if (Flag != nullptr) *Flag = 1;
  return _NalQuerySlot<&F::NalGetVmdqCapabilities>(NAL_SUCCESS, Handle, PoolCount, QueuesPerPool, Flag);
}

NAL_STATUS NalSetDceMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable, uint8_t *ClassCount) {
  NAL_STATUS status =
      _NalCallSlot<&F::NalSetDceMode, NAL_INVALID_PARAMETER>(Handle, ClassCount != nullptr, Enable, ClassCount);
  // The offload mode follows only a successful change, so a refused request leaves it alone.
  // Disabling passes 0 rather than NAL_OFFLOAD_DCB. The status returned is that of the DCE call,
  // not of the offload change.
  if (status == NAL_SUCCESS) {
    NalSetOffloadMode(Handle, Enable ? NAL_OFFLOAD_DCB : 0);
  }
  return status;
}

NAL_STATUS NalEnableVirtualDevices(NAL_ADAPTER_HANDLE Handle, uint32_t Count, uint8_t Flag) {
  return _NalCallSlot<&F::NalEnableVirtualDevices, NAL_INVALID_PARAMETER>(Handle, true, Count, Flag);
}

NAL_STATUS NalGetVirtualDeviceLocations(NAL_ADAPTER_HANDLE Handle, uint32_t *Count, NAL_DEVICE_LOCATION *Locations) {
  return _NalCallSlot<&F::NalGetVirtualDeviceLocations, NAL_INVALID_PARAMETER>(
      Handle, Count != nullptr && Locations != nullptr, Count, Locations);
}

// The result shares one uint32_t between counts and a status, so compare it with
// NAL_NOT_IMPLEMENTED before using it as a number of functions.
uint32_t NalGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE Handle) {
  // A bad handle counts none; an adapter whose family has no such count says so.
  return _NalQuerySlotOr<&F::NalGetNumOfSupportedVfs>(uint32_t{0}, uint32_t{NAL_NOT_IMPLEMENTED}, Handle);
}

NAL_STATUS NalEnableRxFcoeFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::NalEnableRxFcoeFiltering>(Handle, true, Enable);
}

NAL_STATUS NalSetFcoeLegacyMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::NalSetFcoeLegacyMode>(Handle, true, Enable);
}

NAL_STATUS NalGetPepNumber(NAL_ADAPTER_HANDLE Handle, uint32_t *PepNumber) {
  return _NalCallSlot<&F::NalGetPepNumber, NAL_INVALID_PARAMETER>(Handle, PepNumber != nullptr, PepNumber);
}

NAL_STATUS NalConfigureVxlanUdpPort(NAL_ADAPTER_HANDLE Handle, uint16_t Port) {
  return _NalCallSlot<&F::NalConfigureVxlanUdpPort>(Handle, true, Port);
}

// The trace comes before the handle check, so rejected calls show up in the log too.
NAL_STATUS NalAddUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Argument) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalAddUdpTunnel function\n");
  return _NalCallSlot<&F::NalAddUdpTunnel>(Handle, true, Port, Type, Argument);
}

// Removal goes by index, while NalAddUdpTunnel takes a port and a type and returns only a status.
NAL_STATUS NalDelUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint8_t Index) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalDelUdpTunnel function\n");
  return _NalCallSlot<&F::NalDelUdpTunnel>(Handle, true, Index);
}
