// A table of expected fields of a family's hardware block: each row names the
// field, reads it and gives the value it must hold, so that one failure says
// which field is off.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testsupport {

template <typename Block>
struct FieldExpect {
  const char *field;
  uint64_t (*read)(const Block *block);
  uint64_t value;
};

template <typename Block>
void ExpectFields(const Block *block, const std::vector<FieldExpect<Block>> &expects) {
  for (const FieldExpect<Block> &e : expects) EXPECT_EQ(e.read(block), e.value) << e.field;
}

}  // namespace testsupport
