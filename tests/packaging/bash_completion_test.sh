#!/usr/bin/env bash
# Tests bravik-cli's bash completion: each case is a command line being typed (the last word is
# the one completed) and the completions expected, run in a folder with a few files and a
# simulated /dev.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dev" "$work/files/boards"
touch "$work/dev/hidraw0" "$work/dev/hidraw3" "$work/dev/null"
cd "$work/files"
touch a.hex B.HEX notes.txt boards/c.hex
export BRAVIK_DEV=$work/dev

# shellcheck source=/dev/null
source "$completion" || exit 1

failures=0
check() {  # check "EXPECTED COMPLETIONS" WORD... (the last word is the one being completed)
    local expected=$1
    shift
    COMP_WORDS=(bravik-cli "$@")
    COMP_CWORD=$#
    _bravik_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    expected=$(printf '%s\n' $expected | sort | xargs)
    if [[ $got != "$expected" ]]; then
        echo "FAIL: bravik-cli $*|  expected [$expected], got [$got]"
        ((failures++))
    fi
}

check "checksum convert check verify list download watch --help --version" ""
check "check checksum" "ch"
check "--help --version" "--"
check "download" "d"
check "a.hex B.HEX boards" checksum ""
check "a.hex B.HEX boards" download --force ""
check "boards/c.hex" watch boards/
check "" checksum a.hex ""
check "boards" convert a.hex "b"
check "a.hex B.HEX boards notes.txt" convert a.hex ""
check "--help --json" list -
check "--help --json" verify -
check "a.hex B.HEX boards" verify --json ""
check "--help --force --allow-unsigned --path --all --wait --log --expect-checksum" download -
check "--help --force --allow-unsigned --wait --log --expect-checksum" download --path "$work/dev/hidraw0" -
check "--help --force --allow-unsigned --wait --log --expect-checksum" download --all a.hex -
check "--help --allow-unsigned --path --all --wait --log --expect-checksum" download --force a.hex -
check "--help --force --allow-unsigned --log --expect-checksum --count" watch -
check "$work/dev/hidraw0 $work/dev/hidraw3" download a.hex --path ""
check "" download a.hex --wait ""
check "a.hex B.HEX boards notes.txt" download a.hex --log ""
# An option's value is not taken for the HEX file: the file is still to come.
check "a.hex B.HEX boards" download --path "$work/dev/hidraw0" ""

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
