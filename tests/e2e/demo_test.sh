#!/usr/bin/env bash
# The README's demo, as separate processes: bravik-sim --once serves one download from
# bravik-cli; the image it received must equal the file's, and both must exit 0.
set -euo pipefail
sim=$1
cli=$2
. "$(dirname "$0")/simulator_session.sh"

# A wide reading margin: a loaded machine can hold back a pty's reports (see report_checker.h).
start_simulator --tolerance-ms 250 --once --image-out "$dir/received.bin"

printf ':0400000001020304F2\n:043FFE001122334415\n:00000001FF\n' >"$dir/firmware.hex"
"$cli" list >"$dir/list"
grep -q "hidraw7 .*0E8F:310D .*\[target\]" "$dir/list"
"$cli" download "$dir/firmware.hex" >"$dir/out" 2>"$dir/err"
# One test a line: under set -e a failed test inside an && list would not end the script.
[ "$(cat "$dir/out")" = "Download successful! ($BRAVIK_DEV/hidraw7 usb-0000:00:14.0-5.1/input0)" ]
[ ! -s "$dir/err" ]

wait "$sim_pid"
sim_pid=
grep -q 'transfer OK: complete' "$dir/sim.out"
grep -q 'image checksum: *BA43' "$dir/sim.out"
"$cli" convert "$dir/firmware.hex" "$dir/sent.bin"
cmp "$dir/sent.bin" "$dir/received.bin"
echo "demo OK"
