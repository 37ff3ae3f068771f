// The memory moves a fault handler can carry out itself instead of letting
// the instruction run: the plain loads and stores (mov, movzx) that volatile
// accesses of 1, 2 and 4 bytes compile to on x86-64. Anything else (vector
// moves, string instructions, the legacy high-byte registers, 8-byte moves)
// is not decoded and is left to run under a single step.
#pragma once

#include <cstdint>

namespace sim {

struct X86Move {
  uint8_t length = 0;      // bytes of the whole instruction
  bool store = false;      // memory is written (else read)
  uint8_t width = 0;       // bytes of memory moved: 1, 2 or 4
  uint8_t reg = 0;         // the general register (0 rax .. 15 r15): source of a store, target of a load
  bool immediate = false;  // a store of `value`, not of `reg`
  uint32_t value = 0;
  // A load: how many bytes of the target register it sets (the rest kept):
  // 8 when it zero-extends to the whole register (a 32-bit target, movzx to
  // 32 or 64 bits), else 1 or 2.
  uint8_t target_bytes = 0;
};

// Decodes the instruction at `code`; false when it is not one of the moves
// above (or it addresses no memory).
bool DecodeX86Move(const uint8_t *code, X86Move *move);

}  // namespace sim
