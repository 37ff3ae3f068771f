#!/usr/bin/env bash
# Builds the libFuzzer targets of the tool's parsers into build/fuzz (clang,
# outside the CMake build: these link only the parsers and a stand-in NAL).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out="$top/build/fuzz"
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$top")
parsers=("$top/vpdtool/vpdfiles.cpp" "$top/vpdtool/vpdimage.cpp" "$top/vpdtool/nvmdata.cpp"
         "$top/tests/fuzz/fuzz_nal.cpp")
for target in import dat image tlv; do
  "$cxx" "${flags[@]}" -o "$out/fuzz_$target" "$top/tests/fuzz/fuzz_$target.cpp" "${parsers[@]}"
done
