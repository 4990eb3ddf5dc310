#!/usr/bin/env bash
# The README's demo, as separate processes: bravik-sim --once serves one download from
# bravik-cli; the image it received must equal the file's, and both must exit 0.
set -euo pipefail
sim=$1
cli=$2
dir=$(mktemp -d)
sim_pid=
cleanup() {
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "failed; simulator said:"; cat "$dir/sim.out" 2>/dev/null
    echo "bravik-cli said:"; cat "$dir/out" "$dir/err" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then kill "$sim_pid"; wait "$sim_pid" || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# A wide reading margin: a loaded machine can hold back a pty's reports (see report_checker.h).
"$sim" --root "$dir/machine" --tolerance-ms 250 --once --image-out "$dir/received.bin" >"$dir/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^# waiting for a download' "$dir/sim.out" && break
  sleep 0.1
done
eval "$(grep '^export BRAVIK_' "$dir/sim.out")"
[ "$BRAVIK_DEV" = "$dir/machine/dev" ] || { echo "bad export lines:"; cat "$dir/sim.out"; exit 1; }

printf ':0400000001020304F2\n:043FFE001122334415\n:00000001FF\n' >"$dir/firmware.hex"
"$cli" list >"$dir/list"
grep -q "hidraw7 .*0e8f:310d .*\[target\]" "$dir/list"
"$cli" download "$dir/firmware.hex" >"$dir/out" 2>"$dir/err"
[ "$(cat "$dir/out")" = "Download successful!" ] && [ ! -s "$dir/err" ]

wait "$sim_pid"
sim_pid=
grep -q 'transfer OK: complete' "$dir/sim.out"
grep -q 'image checksum: *BA43' "$dir/sim.out"
"$cli" convert "$dir/firmware.hex" "$dir/sent.bin"
cmp "$dir/sent.bin" "$dir/received.bin"
echo "demo OK"
