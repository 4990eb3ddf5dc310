#!/usr/bin/env bash
# bravik-cli download against bravik-sim, as separate processes: a file with findings is refused
# (exit 6, findings and "nothing was sent" on stderr) and no report reaches the device; with
# --force the same file is sent whole, and it is the first and only transfer the device sees.
set -euo pipefail
sim=$1
cli=$2
. "$(dirname "$0")/simulator_session.sh"

# A short stall timeout: anything the refused run wrote would end as a transfer of its own.
start_simulator --tolerance-ms 250 --stall-timeout-ms 500 --once --image-out "$dir/received.bin"

# A record whose checksum is wrong: readable, but not to be trusted.
printf ':0400000001020304FF\n:00000001FF\n' >"$dir/firmware.hex"
status=0
"$cli" download "$dir/firmware.hex" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" -eq 6 ] || { echo "refused download: exit $status, expected 6"; exit 1; }
[ ! -s "$dir/out" ]
grep -qx "$dir/firmware.hex:1: wrong checksum: the record says FF, its bytes give F2" "$dir/err"
grep -qx "bravik-cli: $dir/firmware.hex has findings; nothing was sent (--force sends it anyway)" "$dir/err"
sleep 1  # longer than the stall timeout: a transfer begun by the refused run would end now
if grep -q '^target ' "$dir/sim.out"; then echo "the refused run reached the device"; exit 1; fi

"$cli" download --force "$dir/firmware.hex" >"$dir/out" 2>"$dir/err"
[ "$(cat "$dir/out")" = "Download successful! ($BRAVIK_DEV/hidraw7 usb-0000:00:14.0-5.1/input0)" ]
grep -q 'wrong checksum' "$dir/err"
wait "$sim_pid"  # --once: 0 only when its first transfer was complete and correct
sim_pid=
[ "$(grep -c '^target ' "$dir/sim.out")" -eq 1 ]
"$cli" convert "$dir/firmware.hex" "$dir/sent.bin"
cmp "$dir/sent.bin" "$dir/received.bin"
echo "refusal OK"
