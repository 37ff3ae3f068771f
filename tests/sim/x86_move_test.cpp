// The moves the ECAM fault handler carries out itself: each row is an
// instruction as the assembler encodes it, and what the handler must know to
// do its work (length to step over, direction, width, register or value).
// The rest must be refused, so that they run under the single step.
#include <gtest/gtest.h>

#include <vector>

#include "sim/x86_move.h"

namespace simtest {
namespace {

// One expected decoding. The test compares `value` only for immediates, `reg` only for the other
// rows and `target_bytes` only for loads; a field that does not apply is written as 0.
struct MoveRow {
  const char *text;
  // The decoder gets a pointer and no byte count, so a row must hold the whole instruction,
  // displacement and immediate included.
  std::vector<uint8_t> code;
  // `length` counts prefixes too (66 89 02 is 3); `width` is the bytes moved in memory, so a
  // `movzx` from a byte has 1.
  uint8_t length, width;
  bool store;
  // The full register number, REX extension included: in 45 8B 4A 10 the ModRM field gives 1 and
  // REX.R adds 8, hence 9.
  uint8_t reg;
  bool immediate;
  uint32_t value;
  // Bytes of the 64-bit register a load changes. Writing a 32-bit register clears its upper half,
  // hence 8, also for `movzx`; 16-bit and 8-bit loads leave the rest alone, hence 2 and 1.
  uint8_t target_bytes;
};

// clang-format off
const MoveRow kMoves[] = {
    {"mov [rdx], eax", {0x89, 0x02}, 2, 4, true, 0, false, 0, 0},
    {"mov [rdx], ax", {0x66, 0x89, 0x02}, 3, 2, true, 0, false, 0, 0},
    {"mov [rdx], cl", {0x88, 0x0A}, 2, 1, true, 1, false, 0, 0},
    {"mov [rdx], sil", {0x40, 0x88, 0x32}, 3, 1, true, 6, false, 0, 0},
    {"mov [rsp+8], r8d", {0x44, 0x89, 0x44, 0x24, 0x08}, 5, 4, true, 8, false, 0, 0},
    {"mov [rax+0x12345678], ecx", {0x89, 0x88, 0x78, 0x56, 0x34, 0x12}, 6, 4, true, 1, false, 0, 0},
    {"mov dword [rdx], 0x12345678", {0xC7, 0x02, 0x78, 0x56, 0x34, 0x12}, 6, 4, true, 0, true, 0x12345678, 0},
    {"mov word [rdx+4], 0x1234", {0x66, 0xC7, 0x42, 0x04, 0x34, 0x12}, 6, 2, true, 0, true, 0x1234, 0},
    {"mov byte [rdx], 0xAB", {0xC6, 0x02, 0xAB}, 3, 1, true, 0, true, 0xAB, 0},
    {"mov eax, [rsp]", {0x8B, 0x04, 0x24}, 3, 4, false, 0, false, 0, 8},
    {"mov eax, [rip+0x11223344]", {0x8B, 0x05, 0x44, 0x33, 0x22, 0x11}, 6, 4, false, 0, false, 0, 8},
    {"mov eax, [rcx+rdx*4+0x100]", {0x8B, 0x84, 0x91, 0x00, 0x01, 0x00, 0x00}, 7, 4, false, 0, false, 0, 8},
    {"mov eax, [0x1000]", {0x8B, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00}, 7, 4, false, 0, false, 0, 8},
    {"mov r9d, [r10+0x10]", {0x45, 0x8B, 0x4A, 0x10}, 4, 4, false, 9, false, 0, 8},
    {"mov dx, [rax]", {0x66, 0x8B, 0x10}, 3, 2, false, 2, false, 0, 2},
    {"mov bl, [rax]", {0x8A, 0x18}, 2, 1, false, 3, false, 0, 1},
    {"movzx eax, byte [rdx]", {0x0F, 0xB6, 0x02}, 3, 1, false, 0, false, 0, 8},
    {"movzx ecx, word [rdx+2]", {0x0F, 0xB7, 0x4A, 0x02}, 4, 2, false, 1, false, 0, 8},
    {"fs mov eax, [rbx]", {0x64, 0x8B, 0x03}, 3, 4, false, 0, false, 0, 8},
};
// clang-format on

TEST(X86Move, DecodesThePlainMoves) {
  for (const MoveRow &row : kMoves) {
    SCOPED_TRACE(row.text);
    sim::X86Move move;
    // A failed decode ends the test here, since the fields checked below would mean nothing.
    ASSERT_TRUE(sim::DecodeX86Move(row.code.data(), &move));
    EXPECT_EQ(move.length, row.length);
    EXPECT_EQ(move.width, row.width);
    EXPECT_EQ(move.store, row.store);
    EXPECT_EQ(move.immediate, row.immediate);
    if (row.immediate) {
      EXPECT_EQ(move.value, row.value);
    } else {
      EXPECT_EQ(move.reg, row.reg);
    }
    if (!row.store) EXPECT_EQ(move.target_bytes, row.target_bytes);
  }
}

// Several rows sit one step from an accepted move: without a REX prefix, register field 4 of a
// byte move is `ah`, while 40 88 32 names `sil`; 48 widens 8B 02 to 8 bytes; C0 makes both
// operands registers.
TEST(X86Move, RefusesWhatItCannotCarryOut) {
  const struct {
    const char *text;
    std::vector<uint8_t> code;
    // clang-format off
  } refused[] = {
      {"mov [rdx], ah (a high-byte register)", {0x88, 0x22}},
      {"mov rax, [rdx] (8 bytes)", {0x48, 0x8B, 0x02}},
      {"mov [rdx], rax (8 bytes)", {0x48, 0x89, 0x02}},
      {"mov eax, eax (no memory)", {0x89, 0xC0}},
      {"vmovdqu xmm0, [rdx]", {0xC5, 0xFA, 0x6F, 0x02}},
      {"rep movsd", {0xF3, 0xA5}},
      {"movsx eax, byte [rdx]", {0x0F, 0xBE, 0x02}},
      {"add [rdx], eax", {0x01, 0x02}},
  };
  // clang-format on
  for (const auto &row : refused) {
    sim::X86Move move;
    // Only the refusal counts; what `move` holds afterwards is not checked.
    EXPECT_FALSE(sim::DecodeX86Move(row.code.data(), &move)) << row.text;
  }
}

}  // namespace
}  // namespace simtest
