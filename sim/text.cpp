// UTF-8 <-> UTF-16 for the Shell and the console (CHAR16 text is UTF-16;
// an unpaired surrogate or a bad UTF-8 byte becomes U+FFFD).
#include "sim/platform_internal.h"

namespace sim {

// Converts text in both directions one code point at a time, with a 32-bit code as the meeting
// form. Each loop decodes a unit or sequence, substitutes U+FFFD where decoding fails, then
// re-encodes. Length16 supplies the count the pointer form of Utf16ToUtf8 needs for
// zero-terminated text.
size_t Length16(const CHAR16 *text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      // Bytes 0x80 to 0xC1 and from 0xF5 up start no sequence, so they keep U+FFFD and a step of
      // one.
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xF5) {
      length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (i + length <= text.size()) {
        // The mask keeps the lead's payload bits: for E2 82 AC it is 0x0F, giving 2, then 0x82,
        // then 0x20AC.
        code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
          const unsigned char next = static_cast<unsigned char>(text[i + k]);
          if ((next & 0xC0) != 0x80) {
            code = 0xFFFD;
            // Resumes at the offending byte, so E2 41 42 yields U+FFFD, then A and B.
            length = k;
            break;
          }
          code = (code << 6) | (next & 0x3F);
        }
      } else {
        length = 1;
      }
    }
    if (code >= 0x10000 && code <= 0x10FFFF) {
      code -= 0x10000;
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code > 0xFFFF ? 0xFFFD : code));
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(const CHAR16 *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Skips the low surrogate already consumed by the pair.
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string &text) { return Utf16ToUtf8(text.data(), text.size()); }

}  // namespace sim
