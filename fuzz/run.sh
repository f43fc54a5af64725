#!/usr/bin/env bash
# Builds every fuzz target with clang++ and libFuzzer into build-fuzz/, then
# runs each for a while on a scratch copy of its seed corpus. Exits non-zero
# when any target reports a finding (crash, sanitizer report, broken
# invariant, leak, time-out or memory limit); the input that caused it is
# kept in build-fuzz/findings/.
#
#   bash fuzz/run.sh [seconds per target, default 60] [target ...]
#
# The seed corpus in fuzz/corpus/ is only read: what a run discovers stays
# in the scratch copy, which is removed at the end.
set -euo pipefail

seconds=${1:-60}
if [ $# -gt 0 ]; then shift; fi
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bash fuzz/run.sh [seconds] [target ...]" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
cxx=${FUZZ_CXX:-clang++}
jobs=$(nproc 2>/dev/null || echo 2)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

common=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Wpedantic -Werror -Wno-psabi
        -ffp-contract=off -fno-math-errno -fno-sanitize-recover=all -I"$root/src" -I"$root/include")

# Instruction-set kernels are compiled for the set their file is named after
# and are only called where the processor has it.
isa_flags() {
  case $1 in
    *_avx512.cpp) echo -mavx512f ;;
    *_avx2.cpp) echo -mavx2 -mfma ;;
  esac
}

# newer FILE THAN...: whether FILE is missing or older than any of the rest.
newer() {
  local file=$1
  shift
  [ -e "$file" ] || return 0
  local other
  for other in "$@"; do [ "$other" -nt "$file" ] && return 0; done
  return 1
}

# newest FILE...: the most recently changed of the files.
newest() {
  local found=$1 file
  for file in "$@"; do [ "$file" -nt "$found" ] && found=$file; done
  echo "$found"
}

mkdir -p "$out/obj" "$out/logs" "$out/findings"
mapfile -t sources < <(find "$root/src" -name '*.cpp' ! -path '*/src/run/main.cpp' \
  ! -path '*/src/table_maker/main.cpp' | sort)
mapfile -t headers < <(find "$root/src" "$root/include" -name '*.hpp')
newest_header=$(newest "${headers[@]}")
newest_fuzz_header=$(newest "$root"/fuzz/*.hpp)

objects=()
running=0
for source in "${sources[@]}"; do
  relative=${source#"$root"/src/}
  object=$out/obj/${relative//\//__}.o
  objects+=("$object")
  if newer "$object" "$source" "$newest_header" "$0"; then
    echo "compiling src/$relative"
    # shellcheck disable=SC2046
    "$cxx" "${common[@]}" -fsanitize=fuzzer-no-link,address,undefined $(isa_flags "$source") \
      -c "$source" -o "$object" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  fi
done
while [ "$running" -gt 0 ]; do wait -n; running=$((running - 1)); done

for target in "${targets[@]}"; do
  source=$root/fuzz/$target.cpp
  [ -f "$source" ] || { echo "no fuzz target $target" >&2; exit 2; }
  if newer "$out/$target" "$source" "$newest_header" "$newest_fuzz_header" "${objects[@]}" "$0"; then
    echo "linking $target"
    "$cxx" "${common[@]}" -fsanitize=fuzzer,address,undefined "$source" "${objects[@]}" \
      -o "$out/$target"
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrine-fuzz-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus=$scratch/$target
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then cp -R "$root/fuzz/corpus/$target/." "$corpus/"; fi
  max_len=4096
  [ "$target" = fuzz_whole_run ] && max_len=8192
  log=$out/logs/$target.log
  echo "running $target for $seconds s"
  status=0
  (cd "$scratch" && "$out/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
    "$corpus" </dev/null >"$log" 2>&1) || status=$?
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -n 1 || true)
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "$target: FINDING (exit $status), log $log"
    tail -n 60 "$log"
  else
    echo "$target: ${runs:-finished}, no finding"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $out/findings/)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no finding"
