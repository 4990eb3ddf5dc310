#!/usr/bin/env bash
# Whole-process time of `bravik-cli convert` against srec_cat and objcopy on the same files:
# a typical firmware file (the full image as 16-byte records) and a large one (64 MiB).
# Usage: bench/compare_convert.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/default}/cli/bravik-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
def records():
    out = []
    for a in range(0, 0x4000, 16):
        data = [(a + i * 7) & 0xFF for i in range(16)]
        s = 16 + (a >> 8) + (a & 0xFF) + sum(data)
        out.append(":10%04X00%s%02X\r\n" % (a, "".join("%02X" % b for b in data), (-s) & 0xFF))
    return "".join(out)
body = records()
open(sys.argv[1] + "/typical.hex", "w", newline="").write(body + ":00000001FF\r\n")
big = body * ((64 << 20) // len(body) + 1)
open(sys.argv[1] + "/large.hex", "w", newline="").write(big + ":00000001FF\r\n")
PY

# Best of N runs, in milliseconds.
best_ms() {
    local runs=$1; shift
    local best=999999999
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
        local ms=$(( (end - start) / 1000 ))
        (( ms < best )) && best=$ms
    done
    printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

for file in typical large; do
    runs=20; [ "$file" = large ] && runs=3
    in="$work/$file.hex"
    b=$(best_ms $runs "$cli" convert "$in" "$work/b.bin")
    s=$(best_ms $runs srec_cat -multiple -disable-sequence-warnings "$in" -Intel -fill 0xFF 0 0x4000 -crop 0 0x4000 -o "$work/s.bin" -Binary)
    o=$(best_ms $runs objcopy -I ihex -O binary --gap-fill 0xFF "$in" "$work/o.bin")
    echo "$file ($(stat -c %s "$in") bytes): bravik-cli ${b} ms, srec_cat ${s} ms, objcopy ${o} ms"
    /usr/bin/python3 -c "b,s,o=$b,$s,$o; print('  ratios: srec_cat/bravik-cli %.1fx, objcopy/bravik-cli %.1fx' % (s/b, o/b))"
done
cmp "$work/b.bin" "$work/s.bin" && echo "bravik-cli and srec_cat images are identical"
