#!/bin/sh
# Builds the office text fuzzer with clang's libFuzzer and AddressSanitizer and runs it for
# the given number of seconds (default 300) on a fresh seed corpus.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${1:-300}
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
  -I"$root" \
  "$root/tests/fuzz/office_text_fuzzer.cpp" "$root/tests/support/zip_fixture.cpp" \
  "$root"/app/documents/office_text.cpp "$root"/app/documents/xml_document.cpp \
  "$root"/app/documents/zip_archive.cpp \
  $(pkg-config --cflags --libs Qt6Core libzip) \
  -o "$out/office_text_fuzzer"
CORVEL_FUZZ_SEEDS="$out/corpus" "$out/office_text_fuzzer" -runs=0 >/dev/null 2>&1 || true
exec "$out/office_text_fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
  -timeout=20 "$out/corpus"
