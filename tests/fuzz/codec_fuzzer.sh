#!/usr/bin/env bash
# Builds the channel decoder fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it. Not part of the regular build or test suite.
#   bash tests/fuzz/codec_fuzzer.sh [seconds]      (default 180)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-180}
out=${FUZZ_OUT:-$top/build-fuzz}
corpus="$out/codec-corpus"
mkdir -p "$corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$top" \
    "$top/tests/fuzz/codec_fuzzer.cpp" \
    "$top/platform/engine/encodable_value.cpp" \
    "$top/platform/engine/standard_message_codec.cpp" \
    "$top/platform/engine/standard_method_codec.cpp" \
    -o "$out/codec_fuzzer"

# A few well-formed seeds: a call with a map, a float that needs padding, typed lists, replies.
seed() { printf "$2" >"$corpus/$1"; }
seed call '\x07\x0dsetVisibility\x0d\x02\x07\x0ccontrollerId\x03\x01\x00\x00\x00\x07\x07visible\x01'
seed float '\x07\x01m\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf8\x3f'
seed lists '\x0c\x03\x09\x01\x00\x00\x01\x00\x00\x00\x0e\x00\x0a\x01\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00'
seed success '\x00\x07\x03\xd0\x96\x21'
seed error '\x01\x07\x0cINVALID_ARGS\x00\x0d\x01\x00\x0b\x00'

exec "$out/codec_fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
