#!/usr/bin/env bash
# Builds the libFuzzer targets of the tool's parsers into build/fuzz (clang,
# outside the CMake build: these link only the parsers and a stand-in NAL).
# The parsers are compiled once and linked into every target; the units
# compile side by side.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out="$top/build/fuzz"
mkdir -p "$out/obj"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$top")
parsers=(vpdtool/vpdfiles vpdtool/vpdimage vpdtool/nvmdata vpdtool/vpdarea vpdtool/nictypes tests/fuzz/fuzz_nal)
targets=(import dat image tlv)
units=("${parsers[@]}")
for target in "${targets[@]}"; do units+=("tests/fuzz/fuzz_$target"); done
pids=()
for unit in "${units[@]}"; do
  "$cxx" "${flags[@]}" -c -o "$out/obj/${unit//\//_}.o" "$top/$unit.cpp" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status -eq 0 ] || exit $status
objects=()
for unit in "${parsers[@]}"; do objects+=("$out/obj/${unit//\//_}.o"); done
for target in "${targets[@]}"; do
  "$cxx" "${flags[@]}" -o "$out/fuzz_$target" "$out/obj/tests_fuzz_fuzz_$target.o" "${objects[@]}"
done
