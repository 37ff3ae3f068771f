#!/usr/bin/env bash
# Boot test of the firmware image: tessaline.efi and the C library's own test
# image on a FAT disk, booted in QEMU with OVMF into the UEFI Shell, whose
# startup.nsh runs them with several command lines, each run's output
# redirected with ">a" and its %lasterror% saved. The files are read back with
# mtools and compared, after CR LF normalisation, with the host build's output
# for the same command lines on a bench that mirrors the QEMU machine's PCI
# functions, and with the exit codes the tool must give.
#
# usage: boot_test.sh EFI_BUILD_DIR HOST_TOOL WORK_DIR
set -euo pipefail

efi_dir=$(realpath "$1")
host_tool=$(realpath "$2")
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
limit=${TESSALINE_BOOT_TIMEOUT:-240}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for image in tessaline.efi crt-selftest.efi; do
  [ -f "$efi_dir/$image" ] || fail "$efi_dir/$image is missing (build it with scripts/build-efi)"
done
# The images' headers: PE32+ EFI applications with base relocations that
# allow the firmware to load them anywhere.
for image in tessaline.efi crt-selftest.efi; do
  headers=$(objdump -p -h "$efi_dir/$image")
  grep -q 'Magic.*(PE32+)' <<<"$headers" || fail "$image is not PE32+"
  grep -q 'Subsystem.*(EFI application)' <<<"$headers" || fail "$image is not an EFI application"
  grep -q 'DYNAMIC_BASE' <<<"$headers" || fail "$image does not allow loading at another base"
  grep -Eq '^ +[0-9]+ \.reloc ' <<<"$headers" || fail "$image has no relocation section"
done

for program in qemu-system-x86_64 mkfs.vfat mcopy mmd; do
  command -v "$program" >/dev/null || fail "$program is not installed (scripts/setup installs it)"
done
ovmf_code="" ovmf_vars=""
for pair in "OVMF_CODE_4M.fd OVMF_VARS_4M.fd" "OVMF_CODE.fd OVMF_VARS.fd"; do
  set -- $pair
  if [ -f "/usr/share/OVMF/$1" ] && [ -f "/usr/share/OVMF/$2" ]; then
    ovmf_code=/usr/share/OVMF/$1 ovmf_vars=/usr/share/OVMF/$2
    break
  fi
done
[ -n "$ovmf_code" ] || fail "no OVMF firmware in /usr/share/OVMF (package ovmf)"

# The tool's command lines: output file name (8.3), arguments, exit code, and
# the debug-log mask ("QV_DEBUG_LOG") the run has, if any. Every run loads the
# image anew, so the image is loaded and relocated once per line; "version2"
# repeats a line to compare two loads directly. The logged runs append to one
# "DEDAD.LOG", which is compared as well; their mask picks messages that do
# not depend on the machine's details.
cases=(
  "help|/?|0|"
  "version|/V|0|"
  "noargs||3|"
  "nic|/NIC=1 /PN=X|2|"
  "badparam|/Q|3|"
  "version2|/V|0|"
  "logver|/V|0|0x00004000"
  "lognic|/NIC=2|2|0x00004000"
)

rm -rf "$work"
mkdir -p "$work/host" "$work/efi"

# Host expectations: the host tool on a bench with the QEMU machine's PCI
# functions, so that even the NIC list must come out the same.
mkdir -p "$work/bench"
cp "$here/qemu_bench.json" "$work/bench/machine.json"
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments code mask <<<"$entry"
  environment=(TESSALINE_BENCH="$work/bench")
  [ -z "$mask" ] || environment+=(QV_DEBUG_LOG="$mask")
  # shellcheck disable=SC2086 # the arguments are split as the Shell splits them
  (cd "$work/host" && env -u QV_DEBUG_LOG "${environment[@]}" "$host_tool" $arguments >"$name.txt" 2>"$name.err" &&
    echo 0 >"$name.rc" || echo $? >"$name.rc")
done

# The Shell script: the library test first, then the tool's command lines.
{
  echo "@echo -off"
  echo "fs0:"
  echo "set CRTVAR shell-value"
  echo "echo wide text > crt_u.txt"
  echo "crt-selftest.efi >a crt.txt"
  echo "echo %lasterror% >a crt.rc"
  for entry in "${cases[@]}"; do
    IFS='|' read -r name arguments code mask <<<"$entry"
    [ -z "$mask" ] || echo "set QV_DEBUG_LOG $mask"
    echo "tessaline.efi $arguments >a $name.txt"
    echo "echo %lasterror% >a $name.rc"
    [ -z "$mask" ] || echo "set -d QV_DEBUG_LOG"
  done
  echo "reset -s"
} | sed 's/$/\r/' >"$work/startup.nsh"

disk=$work/disk.img
mkfs.vfat -C -n TESSALINE "$disk" 16384 >/dev/null
mcopy -i "$disk" "$efi_dir/tessaline.efi" "$efi_dir/crt-selftest.efi" "$work/startup.nsh" ::/
mmd -i "$disk" ::/crtdir
cp "$ovmf_vars" "$work/vars.fd"

# 256 MiB of memory: the images' preferred base (0x10000000) lies just past
# it, so the firmware must relocate them.
# Always TCG: a machine's /dev/kvm may be present yet broken (KVM stops with
# an internal emulation error and QEMU hangs), and TCG boots this in seconds,
# so nothing here depends on hardware virtualisation.
accel=(-accel tcg)
start=$(date +%s)
status=0
timeout "$limit" qemu-system-x86_64 -machine q35 "${accel[@]}" -m 256 -nographic -no-reboot \
  -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf_code" \
  -drive if=pflash,format=raw,unit=1,file="$work/vars.fd" \
  -drive file="$disk",format=raw,if=ide \
  -device e1000,romfile= -device e1000e,romfile= -net none \
  </dev/null >"$work/console.log" 2>&1 || status=$?
echo "QEMU ran $(($(date +%s) - start)) s (status $status)"
if [ "$status" -ne 0 ]; then
  tail -c 3000 "$work/console.log" >&2 || true
  [ "$status" -eq 124 ] && fail "the boot did not end within $limit s"
  fail "QEMU failed with status $status"
fi

# Reads one file of the disk with CR LF line ends turned into LF.
read_back() {
  mtype -i "$disk" "::/$1" 2>/dev/null | sed 's/\r$//'
}

failures=0
problem() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The library's own checks: its transcript must match, and it ends with 0.
read_back crt.txt >"$work/efi/crt.txt"
if ! diff -u "$here/expected/crt_selftest.txt" "$work/efi/crt.txt" >&2; then
  problem "crt-selftest.efi: transcript differs from expected/crt_selftest.txt"
fi
[ "$(read_back crt.rc)" = "0x0" ] || problem "crt-selftest.efi: %lasterror% is '$(read_back crt.rc)', not 0x0"

# The host build's output is what the image's is compared with: a host tool
# that printed nothing is a failure, never a reason to compare less.
[ -s "$work/host/version.txt" ] || problem "the host tool printed nothing for /V: nothing to compare the image's output with"

for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments code mask <<<"$entry"
  read_back "$name.txt" >"$work/efi/$name.txt"
  efi_rc=$(read_back "$name.rc")
  if [ "$efi_rc" != "$(printf '0x%X' "$code")" ]; then
    problem "tessaline.efi $arguments: %lasterror% is '$efi_rc', expected $code"
  fi
  if [ ! -s "$work/efi/$name.txt" ]; then
    problem "tessaline.efi $arguments: printed nothing"
  fi
  host_rc=$(cat "$work/host/$name.rc")
  if [ "$host_rc" != "$code" ]; then
    problem "host tessaline $arguments: exit code $host_rc, expected $code (stderr: $(head -c 300 "$work/host/$name.err"))"
  fi
  if ! diff -u --label "host: $arguments" --label "efi: $arguments" "$work/host/$name.txt" "$work/efi/$name.txt" >&2; then
    problem "tessaline.efi $arguments: output differs from the host build's"
  fi
done
# The log's prefix carries milliseconds since the first message, which differ.
mask_time() {
  sed -E 's/^([0-9a-f]{8}):[0-9]{5}: /\1:NNNNN: /'
}
read_back DEDAD.LOG | mask_time >"$work/efi/DEDAD.LOG"
if [ ! -s "$work/efi/DEDAD.LOG" ]; then
  problem "tessaline.efi wrote no DEDAD.LOG with QV_DEBUG_LOG set"
else
  mask_time <"$work/host/DEDAD.LOG" >"$work/host/DEDAD.masked"
  if ! diff -u --label "host: DEDAD.LOG" --label "efi: DEDAD.LOG" "$work/host/DEDAD.masked" "$work/efi/DEDAD.LOG" >&2; then
    problem "DEDAD.LOG of the logged runs differs from the host build's"
  fi
fi
if ! cmp -s "$work/efi/version.txt" "$work/efi/version2.txt"; then
  problem "tessaline.efi /V: the second load printed something else than the first"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files in $work" >&2
  exit 1
fi
echo "PASS: crt-selftest.efi and ${#cases[@]} tool runs under OVMF match the host build"
