// Word access to an NVM image or the device, and the CRC-8 and checksum
// protections of the manageability and firmware blocks kept in the NVM.
#include "src/naleeprom.h"
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// The length is in bytes, because the block may start on an odd byte; the other sizes in this list
// are in words.
constexpr uint32_t kAsf1Bytes = 367;
// The minimums are tested before a calculator reads a word. A size of 0, which NvmWords gives when
// the device's size query fails, falls below all three and ends as NAL_INVALID_PARAMETER.
constexpr uint32_t kAsf1MinimumWords = 256;
constexpr uint32_t kAsf2MinimumWords = 496;
constexpr uint32_t kManageabilityMinimumWords = 511;
// The pointer stored in this word is byte-swapped, like the data words the checksum adds up.
constexpr uint32_t kAsf2PointerWord = 0xF8;
constexpr uint32_t kAsf2FixedFirst = 256;
// Inclusive: words 256 to 400 make 145 words in the fixed part of the checksum.
constexpr uint32_t kAsf2FixedLast = 400;
constexpr uint32_t kAsf2BlockWords = 92;  // the checksum word follows them
constexpr uint16_t kPointerAbsent = 0x0000;
// Erased cells read as all ones, so this value means that no pointer was written. The verifiers
// report it as a read failure, whereas an absent pointer passes.
constexpr uint16_t kPointerErased = 0xFFFF;

// The polynomial 0x07 table, built at compile time.
struct Crc8Table {
  uint8_t Entries[256];
};
// Entry i is the CRC of the single byte i starting from 0, so one lookup replaces eight shift
// steps. For i = 1, seven shifts give 0x80 and the eighth carries out and folds in the polynomial:
// entry 1 is 0x07, and entry 2 is 0x0E.
constexpr Crc8Table MakeCrc8Table() {
  Crc8Table table{};
  for (uint32_t i = 0; i < 256; i++) {
    uint8_t crc = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; bit++) {
      // The shift is done in int, so the cast is what drops the bit that leaves the byte.
      crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    table.Entries[i] = crc;
  }
  return table;
}
constexpr Crc8Table kCrc8Table = MakeCrc8Table();

// Exchanges the two bytes, 0x1234 becoming 0x3412. The ASF2 pointer, data words and checksum pass
// through it because they are kept high byte first in the NVM's words.
uint16_t Swap(uint16_t Word) { return static_cast<uint16_t>(Word << 8 | Word >> 8); }

// Words in the NVM the operation works on: the image's, or the device's.
uint32_t NvmWords(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize) {
  // ImageSize counts words, not bytes, and is taken as given; it must not exceed the buffer behind
  // Image.
  if (Image != nullptr) {
    return ImageSize;
  }
  uint32_t size = 0;
  return NalGetEepromSize(Handle, &size) == NAL_SUCCESS ? size : 0;
}

// Takes a 64-bit offset so that callers can add a length to a pointer without wrapping. An offset
// above 32 bits is refused here, since narrowing it would read an unrelated low word.
NAL_STATUS Read(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize, uint64_t Offset,
                uint16_t *Value) {
  if (Offset > 0xFFFFFFFFull) {
    return NAL_EEPROM_BAD_INDEX;
  }
  return _NalGenericReadEeprom16(Handle, static_cast<uint32_t>(Offset), Image, ImageSize, Value);
}

// CRC-8 over words [First, First + Count); the high byte of the word at
// ZeroHighAt (when inside) counts as 0.
NAL_STATUS CrcOverWords(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize, uint64_t First,
                        uint64_t Count, uint64_t ZeroHighAt, uint8_t *Crc) {
  // The CRC is gathered in a local, so a failed read leaves the caller's Crc as it was. A Count of
  // 0 reads nothing and gives 0.
  uint8_t crc = 0;
  for (uint64_t word = First; word < First + Count; word++) {
    uint16_t value = 0;
    NAL_STATUS status = Read(Handle, Image, ImageSize, word, &value);
    if (status != NAL_SUCCESS) {
      return status;
    }
    // Masking lets a CRC stored inside its own block be left out of the calculation. Callers with
    // no such word pass UINT64_MAX, which no block reaches.
    if (word == ZeroHighAt) {
      value &= 0x00FF;
    }
    crc = _NalGenericCrc8Word(crc, value);
  }
  *Crc = crc;
  return NAL_SUCCESS;
}

// The block pointer of the manageability calculators: from the NVM, or from
// the flash when the pointer word lies beyond a device's NVM.
NAL_STATUS ReadBlockPointer(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize, uint32_t Words,
                            uint32_t PointerWord, uint16_t *Pointer) {
  // An image has no flash to fall back on, so a pointer word beyond its end goes to the plain read
  // below and fails there.
  if (Image == nullptr && PointerWord >= Words) {
    // The status of the size query is not looked at; should the call leave this 0 untouched, the
    // range test below rejects every pointer word.
    uint32_t flashSize = 0;
    NalGetFlashSize(Handle, &flashSize);
    // Both bytes of the word must lie in the flash: pointer word 0x8000 occupies bytes 0x10000 and
    // 0x10001 and needs a size of at least 0x10002. The 64-bit arithmetic cannot wrap, and passing
    // the test also proves that the 32-bit byte address below fits.
    if (2ull * PointerWord + 2 > flashSize) {
      return NAL_INVALID_PARAMETER;
    }
    if (NalReadFlash16(Handle, 2 * PointerWord, Pointer) != NAL_SUCCESS) {
      return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
    }
    // The block itself is read from the NVM even when its pointer came from the flash, so a
    // pointer past the NVM counts as no block. In an NVM of at most 65535 words this includes the
    // erased value 0xFFFF, which therefore passes on this path.
    if (*Pointer >= Words) {
      *Pointer = kPointerAbsent;
    }
    return NAL_SUCCESS;
  }
  return Read(Handle, Image, ImageSize, PointerWord, Pointer) == NAL_SUCCESS ? NAL_SUCCESS
                                                                             : NAL_MNG_CHECKSUM_CALCULATION_FAILED;
}

// The checks and the block pointer both manageability calculators start
// with; the CRC is 0 until computed.
NAL_STATUS StartManageabilityCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                 uint32_t PointerWord, uint8_t *Crc, uint16_t *Pointer) {
  // The outputs are cleared after these checks, so a call refused here leaves them untouched,
  // while a later failure leaves Crc at 0.
  const uint32_t words = NvmWords(Handle, Image, ImageSize);
  if (Crc == nullptr || Pointer == nullptr || words < kManageabilityMinimumWords) {
    return NAL_INVALID_PARAMETER;
  }
  *Crc = 0;
  *Pointer = kPointerAbsent;
  return ReadBlockPointer(Handle, Image, ImageSize, words, PointerWord, Pointer);
}

// Folds every cause, a bad index included, into one write status, which the verifiers hand on to
// their callers.
NAL_STATUS Write(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint32_t Offset, uint16_t Value) {
  return _NalGenericWriteEeprom16(Handle, Offset, Image, ImageSize, Value) == NAL_SUCCESS ? NAL_SUCCESS
                                                                                          : NAL_EEPROM_WRITE_FAILED;
}

// A stored word with the CRC put in its high byte, its low byte kept.
uint16_t CrcInHighByte(uint8_t Crc, uint16_t Stored) { return static_cast<uint16_t>(Crc << 8 | (Stored & 0xFF)); }

// Compares the stored word with the one the protection gives (Mismatch when
// they differ) or, for an update, writes that one in its place.
NAL_STATUS VerifyOrUpdateWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint32_t Word,
                              uint16_t Stored, uint16_t Expected, uint8_t Flag, NAL_STATUS Mismatch) {
  // An update writes without comparing first, so the word is rewritten even when it already
  // matches.
  if (Flag != NAL_CHECKSUM_UPDATE) {
    return Stored == Expected ? NAL_SUCCESS : Mismatch;
  }
  return Write(Handle, Image, ImageSize, Word, Expected);
}

// What the block CRCs (manageability and firmware) do after the calculation:
// a block that is absent (pointer 0) passes, an erased pointer or an
// unreadable CRC word fails, and the CRC word is then verified or updated
// with the word Expected makes of what it holds.
template <typename Compose>
NAL_STATUS VerifyOrUpdateBlockCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, bool Calculated,
                                  uint16_t Pointer, uint32_t CrcWord, uint8_t Flag, NAL_STATUS Mismatch,
                                  Compose Expected) {
  // The calculator's own status is lost here: bad parameters, failed reads and range errors all
  // come out as this one code.
  if (!Calculated) {
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  // This test must precede the read, because CrcWord is derived from Pointer and means nothing
  // when there is no block.
  if (Pointer == kPointerAbsent) {
    return NAL_SUCCESS;
  }
  uint16_t stored = 0;
  // The erased test comes first and short-circuits, so no word is read at an address derived from
  // 0xFFFF.
  if (Pointer == kPointerErased || Read(Handle, Image, ImageSize, CrcWord, &stored) != NAL_SUCCESS) {
    return NAL_EEPROM_READ_FAILED;
  }
  // The stored word is handed to Expected because one protection keeps the block length in its low
  // byte and must carry it over.
  return VerifyOrUpdateWord(Handle, Image, ImageSize, CrcWord, stored, Expected(stored), Flag, Mismatch);
}

}  // namespace

// Both operands are bytes, so the index stays within the table's 256 entries.
uint8_t _NalGenericCrc8Byte(uint8_t Crc, uint8_t Byte) { return kCrc8Table.Entries[Crc ^ Byte]; }

// Feeding 0x0001 to a CRC of 0 takes the low byte first, giving 0x07, then the zero high byte,
// giving entry 7, which is 0x15. Swapping the order would change every stored CRC.
uint8_t _NalGenericCrc8Word(uint8_t Crc, uint16_t Word) {
  return _NalGenericCrc8Byte(_NalGenericCrc8Byte(Crc, static_cast<uint8_t>(Word)), static_cast<uint8_t>(Word >> 8));
}

// With an image the bounds and the pointer are checked here, the index first; for the device, both
// are left to NalReadEeprom16.
NAL_STATUS _NalGenericReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, const uint16_t *Image,
                                   uint32_t ImageSize, uint16_t *Value) {
  if (Image == nullptr) {
    return NalReadEeprom16(Handle, Offset, Value);
  }
  if (Offset >= ImageSize) {
    return NAL_EEPROM_BAD_INDEX;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *Value = Image[Offset];
  return NAL_SUCCESS;
}

// With an image only the memory buffer changes; the device is not touched, and writing the buffer
// back is up to the caller.
NAL_STATUS _NalGenericWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Image, uint32_t ImageSize,
                                    uint16_t Value) {
  if (Image == nullptr) {
    return NalWriteEeprom16(Handle, Offset, Value);
  }
  if (Offset >= ImageSize) {
    return NAL_EEPROM_BAD_INDEX;
  }
  Image[Offset] = Value;
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Calculators
// ---------------------------------------------------------------------------

NAL_STATUS _NalGenericCalculateAsf1Crc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                       uint32_t ByteOffset, uint8_t *Crc) {
  // The minimum is a coarse check that ignores ByteOffset; a block that runs past the end of an
  // image is caught by the reads in the loop.
  if (Crc == nullptr || NvmWords(Handle, Image, ImageSize) < kAsf1MinimumWords) {
    return NAL_INVALID_PARAMETER;
  }
  // Exactly the block's bytes: the CRC byte that follows them is not fed.
  uint8_t crc = 0;
  uint16_t word = 0;
  // The 64-bit counter keeps a large ByteOffset from wrapping the end of the range below its
  // start.
  for (uint64_t b = ByteOffset; b < static_cast<uint64_t>(ByteOffset) + kAsf1Bytes; b++) {
    // Reads a word at the first byte and then at each even byte, so no word is fetched twice. From
    // ByteOffset 5, word 2 is read for its high byte, then word 3 serves bytes 6 and 7.
    if (b == ByteOffset || b % 2 == 0) {
      NAL_STATUS status = Read(Handle, Image, ImageSize, b / 2, &word);
      if (status != NAL_SUCCESS) {
        return status;
      }
    }
    crc = _NalGenericCrc8Byte(crc, static_cast<uint8_t>(b % 2 == 0 ? word : word >> 8));
  }
  *Crc = crc;
  return NAL_SUCCESS;
}

// Adds the byte-swapped words of two ranges, the fixed one and the 92-word block at Pointer,
// modulo 0x10000, and returns the two's complement. The result is in natural byte order; the
// verifier swaps it before storing or comparing.
NAL_STATUS _NalGenericCalculateAsf2Checksum(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                            uint16_t Pointer, uint16_t *Checksum) {
  if (Checksum == nullptr || NvmWords(Handle, Image, ImageSize) < kAsf2MinimumWords) {
    return NAL_INVALID_PARAMETER;
  }
  uint16_t sum = 0;
  // Both ends are inclusive, and 64 bits wide so that a high Pointer plus the block length does
  // not wrap to low words.
  struct Range {
    uint64_t First, Last;
  };
  const Range ranges[] = {{kAsf2FixedFirst, kAsf2FixedLast},
                          {Pointer, static_cast<uint64_t>(Pointer) + kAsf2BlockWords - 1}};
  for (const Range &range : ranges) {
    for (uint64_t word = range.First; word <= range.Last; word++) {
      uint16_t value = 0;
      NAL_STATUS status = Read(Handle, Image, ImageSize, word, &value);
      if (status != NAL_SUCCESS) {
        return status;
      }
      // The cast drops carries out of 16 bits. A sum of 0x1234 gives the checksum 0xEDCC, and a
      // sum of 0 gives 0, as 0x10000 is truncated too.
      sum = static_cast<uint16_t>(sum + Swap(value));
    }
  }
  *Checksum = static_cast<uint16_t>(0x10000 - sum);
  return NAL_SUCCESS;
}

// Handles the layout whose header word holds the length in its low byte and the CRC in its high
// byte. An absent or erased pointer returns success with a CRC of 0, so callers must look at
// Pointer before using Crc.
NAL_STATUS _NalGenericCalculateManageabilityCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                                uint32_t PointerWord, uint8_t *Crc, uint16_t *Pointer) {
  NAL_STATUS status = StartManageabilityCrc(Handle, Image, ImageSize, PointerWord, Crc, Pointer);
  if (status != NAL_SUCCESS || *Pointer == kPointerAbsent || *Pointer == kPointerErased) {
    return status;
  }
  uint16_t header = 0;
  if (Read(Handle, Image, ImageSize, *Pointer, &header) != NAL_SUCCESS) {
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  const uint32_t length = header & 0xFF;
  // The length counts the header word itself. A header of 0x3C10 at word 0x200 covers words 0x200
  // to 0x20F, and the header is fed as 0x0010, so the result does not depend on the CRC already
  // stored.
  if (CrcOverWords(Handle, Image, ImageSize, *Pointer, length, *Pointer, Crc) != NAL_SUCCESS) {
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  return NAL_SUCCESS;
}

// Handles the layout with a full length word, then a CRC word, then the data. The length counts
// data words alone: at pointer 0x200 with length 10, words 0x202 to 0x20B are covered and the CRC
// belongs in 0x201.
NAL_STATUS _NalGenericCalculateManageabilityCrcWord(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image,
                                                    uint32_t ImageSize, uint32_t PointerWord, uint8_t *Crc,
                                                    uint16_t *Pointer) {
  NAL_STATUS status = StartManageabilityCrc(Handle, Image, ImageSize, PointerWord, Crc, Pointer);
  if (status != NAL_SUCCESS || *Pointer == kPointerAbsent || *Pointer == kPointerErased) {
    return status;
  }
  uint16_t length = 0;
  if (Read(Handle, Image, ImageSize, *Pointer, &length) != NAL_SUCCESS ||
      CrcOverWords(Handle, Image, ImageSize, static_cast<uint64_t>(*Pointer) + 2, length, UINT64_MAX, Crc) !=
          NAL_SUCCESS) {
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  return NAL_SUCCESS;
}

// The block's first word is its length, which counts itself and is covered by the CRC. Start 0x100
// with length 0x20 covers words 0x100 to 0x11F and returns End 0x120, where the CRC word sits.
NAL_STATUS _NalGenericCalculateFirmwareCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                           uint16_t Start, uint8_t *Crc, uint16_t *End) {
  const uint32_t words = NvmWords(Handle, Image, ImageSize);
  if (Crc == nullptr || End == nullptr || Start > words) {
    return NAL_INVALID_PARAMETER;
  }
  uint16_t length = 0;
  NAL_STATUS status = Read(Handle, Image, ImageSize, Start, &length);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // The CRC word follows the block and must lie inside the NVM as well.
  const uint64_t end = static_cast<uint64_t>(Start) + length;
  // Equality is refused too, because End is the index of a word still to be read or written. With
  // End 0x120 the NVM needs at least 0x121 words.
  if (end >= words) {
    return NAL_EEPROM_BAD_INDEX;
  }
  *End = static_cast<uint16_t>(end);
  *Crc = 0;
  return length == 0 ? NAL_SUCCESS : CrcOverWords(Handle, Image, ImageSize, Start, length, UINT64_MAX, Crc);
}

// ---------------------------------------------------------------------------
// Verify or update
// ---------------------------------------------------------------------------

NAL_STATUS _NalGenericVerifyOrUpdateAsf1Crc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                            uint16_t CrcWord, uint32_t ByteOffset, uint8_t Flag) {
  // The stored word is needed for an update as well, since its low byte is carried into the new
  // value.
  uint16_t stored = 0;
  NAL_STATUS status = Read(Handle, Image, ImageSize, CrcWord, &stored);
  if (status != NAL_SUCCESS) {
    return status;
  }
  uint8_t crc = 0;
  status = _NalGenericCalculateAsf1Crc(Handle, Image, ImageSize, ByteOffset, &crc);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // A stored 0x12AB with a calculated CRC of 0x5C makes the expected word 0x5CAB. The low bytes
  // are equal by construction, so a mismatch can come only from the CRC byte.
  return VerifyOrUpdateWord(Handle, Image, ImageSize, CrcWord, stored, CrcInHighByte(crc, stored), Flag,
                            NAL_ASF1_CRC_INVALID);
}

NAL_STATUS _NalGenericVerifyOrUpdateManageabilityCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                     uint32_t PointerWord, uint8_t Flag) {
  uint8_t crc = 0;
  uint16_t pointer = 0;
  const bool calculated =
      _NalGenericCalculateManageabilityCrc(Handle, Image, ImageSize, PointerWord, &crc, &pointer) == NAL_SUCCESS;
  // The CRC shares the block's header word with the block's length.
  return VerifyOrUpdateBlockCrc(Handle, Image, ImageSize, calculated, pointer, pointer, Flag,
                                NAL_MNG_CHECKSUM_CALCULATION_FAILED2,
                                [&](uint16_t Stored) { return CrcInHighByte(crc, Stored); });
}

NAL_STATUS _NalGenericVerifyOrUpdateManageabilityCrcWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                         uint32_t PointerWord, uint8_t Flag) {
  uint8_t crc = 0;
  uint16_t pointer = 0;
  const bool calculated =
      _NalGenericCalculateManageabilityCrcWord(Handle, Image, ImageSize, PointerWord, &crc, &pointer) == NAL_SUCCESS;
  // The CRC has the word after the block's length word to itself.
  return VerifyOrUpdateBlockCrc(Handle, Image, ImageSize, calculated, pointer, pointer + 1u, Flag,
                                NAL_MNG_CHECKSUM_CALCULATION_FAILED2, [&](uint16_t) { return uint16_t{crc}; });
}

NAL_STATUS _NalGenericVerifyOrUpdateFirmwareCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                uint16_t Start, uint8_t Flag) {
  uint8_t crc = 0;
  uint16_t end = 0;
  const bool calculated = _NalGenericCalculateFirmwareCrc(Handle, Image, ImageSize, Start, &crc, &end) == NAL_SUCCESS;
  // The CRC word follows the block, the CRC in its high byte and 0 below.
  return VerifyOrUpdateBlockCrc(Handle, Image, ImageSize, calculated, end, end, Flag,
                                NAL_FW_CHECKSUM_CALCULATION_FAILED,
                                [&](uint16_t) { return static_cast<uint16_t>(crc << 8); });
}

// Finds the block through the pointer word, then verifies or rewrites the checksum word right
// behind it. It differs from the CRC verifiers in swapping bytes and in reporting a block beyond
// the NVM with a status of its own.
NAL_STATUS _NalGenericVerifyOrUpdateAsf2Checksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                 uint32_t Unused1, uint32_t Unused2, uint8_t Flag) {
  (void)Unused1;
  (void)Unused2;
  const uint32_t words = NvmWords(Handle, Image, ImageSize);
  uint16_t raw = 0;
  if (Read(Handle, Image, ImageSize, kAsf2PointerWord, &raw) != NAL_SUCCESS) {
    return NAL_EEPROM_READ_FAILED;
  }
  const uint16_t pointer = Swap(raw);
  if (pointer == kPointerAbsent) {
    return NAL_SUCCESS;
  }
  // Leaves out 0xFFFF, the erased value, which reads the same after the swap.
  if (pointer > 0xFFFE) {
    return NAL_EEPROM_READ_FAILED;
  }
  // The block and the checksum word after it must both lie in the NVM.
  const uint64_t checksumWord = static_cast<uint64_t>(pointer) + kAsf2BlockWords;
  // A pointer of 0x01A0 (416) puts the checksum in word 508, so the NVM needs at least 509 words.
  if (words <= checksumWord) {
    return NAL_EEPROM_BAD_INDEX;
  }
  uint16_t checksum = 0;
  if (_NalGenericCalculateAsf2Checksum(Handle, Image, ImageSize, pointer, &checksum) != NAL_SUCCESS) {
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  // Stored swapped like the data, so 0xEDCC is kept as 0xCCED. Adding the swapped stored word to
  // the sum of the covered words then gives 0 modulo 0x10000.
  const uint16_t expected = Swap(checksum);
  // The old checksum is read just for a comparison; an update replaces the whole word and keeps
  // nothing of it.
  if (Flag != NAL_CHECKSUM_UPDATE) {
    uint16_t stored = 0;
    if (Read(Handle, Image, ImageSize, checksumWord, &stored) != NAL_SUCCESS) {
      return NAL_EEPROM_READ_FAILED;
    }
    return stored == expected ? NAL_SUCCESS : NAL_ASF2_CHECKSUM_INVALID;
  }
  return Write(Handle, Image, ImageSize, static_cast<uint32_t>(checksumWord), expected);
}
