#!/usr/bin/env bash
# Tests scripts/check-deps on small trees of its own: each case is a tracked file and a change to
# scripts/deps, and whether the check passes or names the fault.
# Usage: check_deps_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED_STATUS EXPECTED_TEXT DEPS_EDIT FILE CONTENT [OTHER_FILE]: a tree with
# scripts/deps (edited by the sed expression DEPS_EDIT), scripts/check-deps, FILE holding CONTENT
# and an empty OTHER_FILE, all tracked.
check() {
  local name=$1 expected_status=$2 expected_text=$3 deps_edit=$4 file=$5 content=$6 other=${7:-}
  local tree=$work/$name status
  mkdir -p "$tree/scripts" "$(dirname "$tree/$file")"
  cp "$source_dir/scripts/check-deps" "$tree/scripts/"
  sed "$deps_edit" "$source_dir/scripts/deps" >"$tree/scripts/deps"
  chmod +x "$tree/scripts/deps"
  printf '%s\n' "$content" >"$tree/$file"
  [ -z "$other" ] || { mkdir -p "$(dirname "$tree/$other")"; : >"$tree/$other"; }
  git -C "$tree" init -q && git -C "$tree" add -A
  "$tree/scripts/check-deps" >"$work/$name.out" 2>&1
  status=$?
  if [ $status -ne "$expected_status" ] || ! grep -qF -- "$expected_text" "$work/$name.out"; then
    echo "FAIL: $name: expected status $expected_status and '$expected_text', got $status:"
    sed 's/^/  /' "$work/$name.out"
    ((failures++))
  fi
}

keep=''
check module-installed 0 "comes with Debian's base system or scripts/deps" "$keep" \
  web/page.py $'import os\nimport polib'
check module-package-not-installed 1 "import polib: its package python3-polib is not installed by scripts/deps" \
  's/ python3-polib//' web/page.py 'import polib'
check module-unknown 1 "import yaml: neither Python's own nor the project's" "$keep" \
  tools/convert.py 'import yaml'
check module-of-the-project 0 "comes with Debian's base system or scripts/deps" "$keep" \
  tests/web/suite_test.py $'import harness\nimport sys' tests/web/harness.py
check interpreter-from-path 1 "runs '/usr/bin/env python3', not Debian's /usr/bin/python3" "$keep" \
  web/serve.py $'#!/usr/bin/env python3\nimport sys'
check python3-started-by-a-script 1 "runs python3 from PATH" "$keep" \
  scripts/serve $'#!/usr/bin/env bash\nexec python3 web/serve.py'
check python3-started-by-python 1 "starts python3 from PATH; use sys.executable" "$keep" \
  tests/run.py $'import subprocess\nsubprocess.run(["python3", "x.py"])'
check command-package-not-installed 1 "makensis comes from nsis, which scripts/deps does not install" \
  's/^  nsis zip unzip/  zip unzip/' scripts/installer $'#!/usr/bin/env bash\nmakensis -V2 x.nsi'
check command-of-the-base-system 0 "comes with Debian's base system or scripts/deps" "$keep" \
  scripts/tidy $'#!/usr/bin/env bash\nsort -u list | xargs rm -f'

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "check-deps: every case gave its answer"
