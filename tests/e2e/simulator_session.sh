# Sourced by the shell tests that run bravik-cli against a bravik-sim process: a scratch folder,
# a cleanup that shows what both programs said when the test fails, and the simulator started
# with the test's options and waited for, its BRAVIK_SYSFS and BRAVIK_DEV exported.
# Usage: . simulator_session.sh; start_simulator [bravik-sim options...]
# Needs $sim (bravik-sim); sets $dir and $sim_pid; the simulator's output is in $dir/sim.out.
# The flash log of every run goes to $dir/state/bravik/flash-log.jsonl, never the user's.
dir=$(mktemp -d)
export XDG_STATE_HOME=$dir/state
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

start_simulator() {
  "$sim" --root "$dir/machine" "$@" >"$dir/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q '^# waiting for a download' "$dir/sim.out" && break
    sleep 0.1
  done
  eval "$(grep '^export BRAVIK_' "$dir/sim.out")"
  [ "$BRAVIK_DEV" = "$dir/machine/dev" ] || { echo "bad export lines:"; cat "$dir/sim.out"; exit 1; }
}
