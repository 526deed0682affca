# Sourced by the benchmarks: a scratch folder, timed runs and their report.
#
#   bench_setup BUILD_DIR   sets root, pbx (building it when missing), runs
#                           (RUNS, default 5) and work (WORK, or a new folder
#                           under /var/tmp removed at the end)
#   compare NAME CMD [NAME CMD...]
#                           one untimed warm-up of each command text, then
#                           $runs rounds in turns, the first command first in
#                           one round and last in the next, so that the load
#                           of a shared machine falls on all alike; each run
#                           writes into "$out", a new empty folder; the
#                           time covers the whole text (loops included)
#   report NAME...          median, min and max of each, and the command
#                           text as run
#   ratio A B               median of A / median of B
#   verdict TEXT VALUE LIMIT  prints TEXT with ok or MISSED; sets missed=1
#
# Outputs of a round stay until compare ends when remove_each=0: deleting
# thousands of small files right before a run makes that run wait for the
# file system's journal. Large outputs (remove_each=1) go after each run,
# since a pile of them slows every later run.

bench_setup() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local build=${1:-build}
  [[ $build = /* ]] || build=$root/$build
  runs=${RUNS:-5}
  if [ ! -x "$build/cli/pbx" ]; then
    [ -f "$build/build.ninja" ] ||
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPBX_BUILD_GUI=OFF
    cmake --build "$build" --target pbx
  fi
  pbx=$build/cli/pbx
  if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
  else
    work=$(mktemp -d /var/tmp/pbx-bench.XXXXXX)
    trap 'rm -rf "$work"' EXIT
  fi
  local fs
  fs=$(stat -f -c %T "$work")
  case $fs in
    tmpfs|ramfs) work_kind="tmpfs ($fs)" ;;
    *) work_kind="disk ($fs)" ;;
  esac
  echo "WORK=$work: $work_kind; $runs timed runs per command, $(nproc) cores"
}

seq=0
remove_each=0
declare -A command_of

time_once() {  # time_once NAME CMD
  local name=$1 cmd=$2
  local -n times=times_$name
  local start end
  out=$work/out.$((++seq))
  mkdir "$out" && sync
  start=$EPOCHREALTIME
  (eval "$cmd") > /dev/null  # a subshell: the text's variables stay its own
  end=$EPOCHREALTIME
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  if ((remove_each)); then rm -rf "$out"; fi
}

sorted_times() {  # sorted_times NAME
  local -n times=times_$1
  printf '%s\n' "${times[@]}" | sort -g
}
median() { sorted_times "$1" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
least() { sorted_times "$1" | head -n 1; }
most() { sorted_times "$1" | tail -n 1; }

compare() {
  local names=() cmds=() i k n
  while (($#)); do
    names+=("$1"); cmds+=("$2"); command_of[$1]=$2
    declare -ga "times_$1=()"
    shift 2
  done
  n=${#names[@]}
  for ((k = 0; k < n; k++)); do time_once "${names[k]}" "${cmds[k]}"; done
  for ((k = 0; k < n; k++)); do declare -ga "times_${names[k]}=()"; done
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < n; k++)); do
      local j=$(( i % 2 == 0 ? k : n - 1 - k ))
      time_once "${names[j]}" "${cmds[j]}"
    done
  done
  rm -rf "$work"/out.*
  sync
}

report() {
  local name
  printf '\n%-22s %9s %9s %9s\n' "" "median s" "min s" "max s"
  for name; do
    printf '%-22s %9.3f %9.3f %9.3f\n' "$name" "$(median "$name")" "$(least "$name")" "$(most "$name")"
  done
  echo "commands (\$out is a new empty folder for each run):"
  for name; do printf '  %-20s %s\n' "$name" "${command_of[$name]}"; done
  echo "each run (s):"
  for name; do
    local -n each=times_$name
    printf '  %-20s' "$name"
    printf ' %.3f' "${each[@]}"
    echo
  done
}

ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN {printf "%.2f", a / b}'; }

missed=0
verdict() {  # verdict TEXT VALUE LIMIT
  local v=ok
  awk -v a="$2" -v b="$3" 'BEGIN {exit !(a <= b)}' || { v=MISSED; missed=1; }
  printf '%s = %sx (target <= %sx)  %s\n' "$1" "$2" "$3" "$v"
}
