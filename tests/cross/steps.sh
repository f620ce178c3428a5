# step LABEL CMD...: runs CMD with its output in $log; on failure says so, shows the end of the log and
# exits. Sourced by the cross build scripts, which set log.
step() {
  local label=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "$label: '$*' failed:" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}
