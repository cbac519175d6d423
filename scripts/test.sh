#!/usr/bin/env bash
# Sets up, builds, starts throwaway PostgreSQL and MariaDB servers on 127.0.0.1, runs every test
# against them and SQLite, stops the servers and exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh --test || { echo "Summary: setup failed"; exit 1; }
BUILD_DIR=${HOURWISE_BUILD_DIR:-build}

work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-test.XXXXXX")
chmod 755 "$work"  # the PostgreSQL server runs as the postgres account and must reach its folder
cleanup() { scripts/testdb.sh stop "$work/db" >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
env_lines=$(scripts/testdb.sh start "$work/db") || {
  tail -n 20 "$work"/db/*.log "$work"/db/*/server.log 2>/dev/null
  echo "Summary: database servers did not start"; exit 1
}
eval "$env_lines"
export HOURWISE_TEST_REQUIRE_ALL_DATABASES=1
export HOURWISE_TEST_WORK="$work"

failed=0
format_failed=0
if ! scripts/format.sh --check >"$work/format.log" 2>&1; then
  head -n 40 "$work/format.log"; echo "Formatting differs from .clang-format: run scripts/format.sh"
  failed=1; format_failed=1
fi
ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --timeout 600 2>&1 | tee "$work/ctest.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
unit_line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$work/ctest.log" | tail -n1)
unit_total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$unit_line")
unit_failed=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$unit_line")
unit_total=${unit_total:-0}; unit_failed=${unit_failed:-0}

# The fuzz targets: their own clang build with the sanitizers, a few seconds each on the corpus.
fuzz_passed=0; fuzz_failed=0
scripts/fuzz.sh "${HOURWISE_FUZZ_SECONDS:-5}" 2>&1 | tee "$work/fuzz.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
fuzz_line=$(grep -E '^Fuzz: [0-9]+ passed, [0-9]+ failed' "$work/fuzz.log" | tail -n1)
fuzz_passed=$(sed -E 's/^Fuzz: ([0-9]+) passed.*/\1/' <<<"$fuzz_line"); fuzz_passed=${fuzz_passed:-0}
fuzz_failed=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$fuzz_line"); fuzz_failed=${fuzz_failed:-1}

e2e_passed=0; e2e_failed=0
if [ -f tests/e2e/run.sh ]; then
  if bash tests/e2e/run.sh "$BUILD_DIR" "$work/e2e" 2>&1 | tee "$work/e2e.log"; then :; else failed=1; fi
  e2e_passed=$(grep -Eo '^# pass [0-9]+' "$work/e2e.log" | awk '{s+=$3} END {print s+0}')
  e2e_failed=$(grep -Eo '^# fail [0-9]+' "$work/e2e.log" | awk '{s+=$3} END {print s+0}')
  [ "$e2e_failed" -eq 0 ] || failed=1
fi

passed=$(( unit_total - unit_failed + e2e_passed + fuzz_passed ))
nfailed=$(( unit_failed + e2e_failed + format_failed + fuzz_failed ))
if [ "$failed" -ne 0 ] && [ "$nfailed" -eq 0 ]; then nfailed=1; fi
echo "Summary: $passed passed, $nfailed failed"
exit $failed
