#!/usr/bin/env bash
# Runs the README's commands of one group as they stand there, the way a reader pastes them.
#   readme_commands.sh README GROUP WORK_DIR [NAME=TARGET...]
# A block belongs to GROUP when the line before it is "<!-- test: GROUP -->" (shell commands, run in
# order in one shell, from the top of the source tree) or "<!-- test: GROUP file=PATH -->" (a file's text,
# written to $HOME/PATH). The source tree is seen through a directory of links to its top-level entries, so
# that what the commands create there (NAME=TARGET links, e.g. build=<the build tree>) stays in WORK_DIR;
# HOME is WORK_DIR/home. $README_SETUP, when set, is run there first (by the test, not from the README).
set -euo pipefail
readme=$1 group=$2 work=$3
shift 3
src=$(cd "$(dirname "$readme")" && pwd)
mkdir -p "$work"
rm -rf "$work/home" "$work/top" "$work/script.sh"
mkdir -p "$work/home" "$work/top"
for entry in "$src"/* "$src"/.[!.]*; do
  name=$(basename "$entry")
  [[ -e "$entry" && "$name" != build* && "$name" != .git ]] || continue
  ln -s "$entry" "$work/top/$name"
done
for link in "$@"; do
  ln -sfn "${link#*=}" "$work/top/${link%%=*}"
done

# The blocks: "<!-- test: GROUP [file=PATH] -->", then the indented lines (blank lines inside included).
awk -v group="$group" -v home="$work/home" -v script="$work/script.sh" '
  function flush() {
    if (mode == "") return
    sub(/\n+$/, "\n", text)
    if (mode == "shell") { printf "%s", text >> script }
    else { path = home "/" mode; system("mkdir -p \"$(dirname \"" path "\")\""); printf "%s", text > path; close(path) }
    mode = ""; text = ""; started = 0
  }
  match($0, "^<!-- test: " group "( file=[^ ]+)? -->$") {
    flush()
    mode = "shell"
    if (index($0, "file=") > 0) { mode = $0; sub(/.*file=/, "", mode); sub(/ -->$/, "", mode) }
    next
  }
  mode != "" {
    if ($0 ~ /^    /) { text = text substr($0, 5) "\n"; started = 1; next }
    if ($0 ~ /^[ \t]*$/) { if (started) text = text "\n"; next }
    flush()
  }
  END { flush() }
' "$readme"
[[ -s "$work/script.sh" ]] || { echo "readme: no commands of group '$group' in $readme" >&2; exit 1; }
echo "--- the README's '$group' commands:"
cat "$work/script.sh"
echo "---"
cd "$work/top"
if [[ -n "${README_SETUP:-}" ]]; then
  HOME="$work/home" bash -euo pipefail -c "$README_SETUP"
fi
HOME="$work/home" bash -euo pipefail -x "$work/script.sh"
