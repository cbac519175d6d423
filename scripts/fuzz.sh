#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time on its corpus in fuzz/corpus/NAME (the report templates also
# on the shipped ones). New inputs go to a temporary folder, never into the repository. Prints
# one line per target and a final "Fuzz: N passed, N failed"; exits non-zero on any fault, with
# the input that caused it shown in base64.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 5)
#   HOURWISE_FUZZ_BUILD_DIR=dir               build folder (default build-fuzz)
#
# A longer run of one target: build-fuzz/fuzz/fuzz_template -max_total_time=600 NEWDIR fuzz/corpus/template
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
build=${HOURWISE_FUZZ_BUILD_DIR:-build-fuzz}

mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOURWISE_FUZZ=ON \
  -DHOURWISE_BENCH=OFF >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"; echo "Fuzz: 0 passed, 1 failed (configure)"; exit 1
fi
started=$SECONDS
if ! cmake --build "$build" --target hw_fuzz -j"$(nproc)" >"$build/build.log" 2>&1; then
  grep -E "error|Error" -A5 "$build/build.log" | head -n 60; echo "Fuzz: 0 passed, 1 failed (build)"; exit 1
fi
echo "Fuzz targets built in $((SECONDS - started)) s"

work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Leaks count as faults, except the caches libraries keep on purpose (fuzz/lsan.supp).
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:${LSAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

passed=0; failed=0
for target in "$build"/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  corpus=fuzz/corpus/$name
  if [ ! -d "$corpus" ]; then
    echo "fuzz_$name: no corpus in $corpus"; failed=$((failed + 1)); continue
  fi
  seeds=("$corpus")
  [ "$name" = template ] && seeds+=(share/Reports)
  mkdir -p "$work/$name"
  log=$work/$name.log
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/$name-" \
      -print_final_stats=1 "$work/$name" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds}s, no fault"
    passed=$((passed + 1))
  else
    tail -n 60 "$log"
    for input in "$work/$name"-*; do
      [ -f "$input" ] && { echo "fuzz_$name: the input (base64):"; base64 "$input" | head -c 20000; echo; }
    done
    echo "fuzz_$name: FAULT"
    failed=$((failed + 1))
  fi
done
echo "Fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
