#!/usr/bin/env bash
# make demo's script on the bundled sample cabinet, into a scratch directory:
# it says where the export went, and the forum thread it shows is the first
# one the index names, its text as the export wrote it.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "demo_test: $*" >&2; exit 1; }

cd "$source_dir"
"$source_dir/scripts/demo" "$build" "$scratch/out" >"$scratch/said" 2>"$scratch/errors" ||
  fail "scripts/demo failed: $(cat "$scratch/errors")"
grep -q "^The sample cabinet (samples/cim/CABINET) was exported into $scratch/out:" "$scratch/said" ||
  fail "no line saying where the export went: $(cat "$scratch/said")"
thread=$(python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    row = json.loads(line)
    if row["type"] == "forum-thread" and row["status"] == "converted":
        print(row["output"]); break
' "$scratch/out/index.jsonl")
[ -n "$thread" ] || fail "the sample index names no converted forum thread"
grep -qxF "The first lines of $scratch/out/$thread:" "$scratch/said" ||
  fail "the thread shown is not $thread: $(cat "$scratch/said")"
expected=$(head -n 25 "$scratch/out/$thread" | tr -d '\r' | sed 's/^/    /')
shown=$(sed -n '/^The first lines of /,$p' "$scratch/said" | tail -n +3)
[ "$shown" = "$expected" ] || fail "the lines shown differ from the start of $thread"
[ -s "$scratch/out/index.html" ] || fail "no web archive beside the export"
