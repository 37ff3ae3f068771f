#include "sim/x86_move.h"

#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kOperandSize = 0x66;
constexpr uint8_t kAddressSize = 0x67;

bool IsSegmentPrefix(uint8_t byte) {
  return byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E || byte == 0x64 || byte == 0x65;
}

}  // namespace

bool DecodeX86Move(const uint8_t *code, X86Move *move) {
  const uint8_t *at = code;
  bool operand16 = false;
  for (int i = 0; i < 4; ++i, ++at) {
    if (*at == kOperandSize) {
      operand16 = true;
    } else if (!IsSegmentPrefix(*at) && *at != kAddressSize) {
      break;
    }
  }
  bool rex = false, rex_w = false, rex_r = false;
  if ((*at & 0xF0) == 0x40) {
    rex = true;
    rex_w = (*at & 0x08) != 0;
    rex_r = (*at & 0x04) != 0;
    ++at;
  }
  if (rex_w) return false;  // 8-byte moves span two configuration dwords
  X86Move m;
  const uint8_t full = operand16 ? 2 : 4;
  uint8_t immediate_bytes = 0;
  switch (*at) {
    case 0x88:
      m = {0, true, 1};
      break;  // mov r/m8, r8
    case 0x89:
      m = {0, true, full};
      break;  // mov r/m, r
    case 0x8A:
      m = {0, false, 1};
      m.target_bytes = 1;
      break;  // mov r8, r/m8
    case 0x8B:
      m = {0, false, full};
      m.target_bytes = operand16 ? 2 : 8;
      break;  // mov r, r/m
    case 0xC6:
      m = {0, true, 1};
      m.immediate = true;
      immediate_bytes = 1;
      break;  // mov r/m8, imm8
    case 0xC7:
      m = {0, true, full};
      m.immediate = true;
      immediate_bytes = full;
      break;  // mov r/m, imm
    case 0x0F:
      ++at;
      if (*at != 0xB6 && *at != 0xB7) return false;
      m = {0, false, static_cast<uint8_t>(*at == 0xB6 ? 1 : 2)};  // movzx r, r/m8 or r/m16
      m.target_bytes = operand16 ? 2 : 8;
      break;
    default:
      return false;
  }
  ++at;
  const uint8_t modrm = *at++;
  const uint8_t mod = modrm >> 6, rm = modrm & 7;
  m.reg = static_cast<uint8_t>(((modrm >> 3) & 7) | (rex_r ? 8 : 0));
  if (mod == 3) return false;  // a register operand: no memory was touched
  if (m.immediate && ((modrm >> 3) & 7) != 0) return false;
  // Without a REX prefix, byte registers 4-7 are AH, CH, DH and BH.
  if (m.width == 1 && !m.immediate && !rex && m.reg >= 4 && m.reg < 8) return false;
  if (rm == 4) {
    const uint8_t sib = *at++;
    if (mod == 0 && (sib & 7) == 5) at += 4;
  } else if (mod == 0 && rm == 5) {
    at += 4;  // rip-relative
  }
  if (mod == 1) at += 1;
  if (mod == 2) at += 4;
  if (m.immediate) {
    uint32_t value = 0;
    std::memcpy(&value, at, immediate_bytes);
    m.value = value;
    at += immediate_bytes;
  }
  m.length = static_cast<uint8_t>(at - code);
  *move = m;
  return true;
}

}  // namespace sim
