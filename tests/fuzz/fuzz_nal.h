// What the fuzz targets put under the tool's parsers instead of the NAL: files
// opened as the OS layer opens them, and an NVM that is the fuzz input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzznal {

// The NVM the device API reads for the next calls: `size` bytes as
// little-endian words. Every write through the device API is a finding.
void SetNvm(const uint8_t *data, size_t size);

}  // namespace fuzznal
