# Sourced by the benchmarks: the build folder, a scratch folder, timed runs
# and their report.
#
#   bench_dir DIR           prints DIR as an absolute path, a relative one
#                           taken from the repository's root (the one way
#                           every benchmark reads its build folders)
#   bench_setup BUILD_DIR [TARGET...]
#                           sets root, build (BUILD_DIR, default build),
#                           pbx (building the targets, default pbx, where
#                           they are out of date), runs (RUNS, default 5)
#                           and work (WORK, or a new folder under /var/tmp
#                           removed at the end); a BUILD_DIR not yet
#                           configured is configured as the release preset
#   bench_configure DIR     configures DIR as the release preset where it
#                           has no build yet
#   judge_on_build DIR [TYPE]
#                           prints DIR's build type; verdict judges only
#                           when it is TYPE (default Release: the build that
#                           users get), and otherwise prints its figures as
#                           "not judged"
#   bench_scratch VAR BASE  sets VAR to a new folder under BASE, removed at
#                           the end
#   compare NAME CMD [NAME CMD...]
#                           one untimed warm-up of each command text, then
#                           $runs rounds in turns, the first command first in
#                           one round and last in the next, so that the load
#                           of a shared machine falls on all alike; each run
#                           writes into "$out", a new empty folder under
#                           $work; the time covers the whole text (loops
#                           included)
#   report NAME...          median, min and max of each (and its peak
#                           memory, when measured), and the command text
#   median NAME, least NAME, most NAME, peak_kib NAME
#   ratio A B               median of A / median of B
#   verdict TEXT VALUE LIMIT  prints TEXT with ok or MISSED; sets missed=1
#
# With rss=1, each run's peak memory is kept too, and the run is timed by
# $build/bench/run_timed (the bench target run_timed) rather than by the
# shell; the command text must then be one simple command.
#
# Outputs of a round stay until compare ends when remove_each=0: deleting
# thousands of small files right before a run makes that run wait for the
# file system's journal. Large outputs (remove_each=1) go after each run,
# since a pile of them slows every later run.

bench_dir() {
  local dir=${1:?bench_dir DIR}
  [[ $dir = /* ]] || dir=$root/$dir
  printf '%s\n' "$dir"
}

scratch_dirs=()
bench_remove_scratch() { rm -rf "${scratch_dirs[@]}"; }

bench_scratch() {
  local -n scratch=$1
  scratch=$(mktemp -d "$2/pbx-bench.XXXXXX")
  scratch_dirs+=("$scratch")
  trap bench_remove_scratch EXIT
}

bench_setup() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=$(bench_dir "${1:-build}")
  shift || true
  local targets=("${@:-pbx}")
  runs=${RUNS:-5}
  bench_configure "$build"
  cmake --build "$build" --target "${targets[@]}"
  pbx=$build/cli/pbx
  if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
  else
    bench_scratch work /var/tmp
  fi
  echo "WORK=$work: $(work_kind "$work"); $runs timed runs per command, $(nproc) cores"
}

# Targets are judged on the build that users get: the release preset's
# (Release, hardened as Debian builds; build-deb, which make deb packages).
users_build=build-deb
users_build_type=Release

bench_configure() {  # bench_configure DIR
  [ -f "$1/build.ninja" ] || (cd "$root" && cmake --preset release -B "$1")
}

build_type_of() {  # build_type_of DIR: its CMAKE_BUILD_TYPE, or "unknown"
  local type
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null)
  printf '%s\n' "${type:-unknown}"
}

judged_type=""
judge_type=""
judge_on_build() {  # judge_on_build DIR [TYPE]
  judged_type=$(build_type_of "$1")
  judge_type=${2:-$users_build_type}
  if [ "$judged_type" = "$judge_type" ]; then
    echo "build: $1 ($judged_type, the build users get: targets are judged)"
  else
    echo "build: $1 ($judged_type; targets are judged on $judge_type only, so not here)"
  fi
}

work_kind() {  # work_kind DIR: tmpfs or disk, with the file system's type
  local fs
  fs=$(stat -f -c %T "$1")
  case $fs in
    tmpfs|ramfs) echo "tmpfs ($fs)" ;;
    *) echo "disk ($fs)" ;;
  esac
}

seq=0
remove_each=0
rss=0
declare -A command_of

time_once() {  # time_once NAME CMD
  local name=$1 cmd=$2
  local -n times=times_$name peaks=rss_$name
  local start end
  out=$work/out.$((++seq))
  mkdir "$out" && sync
  if ((rss)); then
    # Timed by run_timed alone, not by the shell: the subshell would count.
    eval "\"\$build/bench/run_timed\" \"\$work/rss\" $cmd" > /dev/null
    local seconds kib
    read -r seconds kib < "$work/rss"
    times+=("$seconds")
    peaks+=("$kib")
  else
    start=$EPOCHREALTIME
    (eval "$cmd") > /dev/null  # a subshell: the text's variables stay its own
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  fi
  if ((remove_each)); then rm -rf "$out"; fi
}

sorted_times() {  # sorted_times NAME
  local -n times=times_$1
  printf '%s\n' "${times[@]}" | sort -g
}
median() { sorted_times "$1" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
least() { sorted_times "$1" | head -n 1; }
most() { sorted_times "$1" | tail -n 1; }
peak_kib() {  # the most memory any run of NAME took, in KiB
  local -n peaks=rss_$1
  printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1
}

compare() {
  local names=() cmds=() i k n
  while (($#)); do
    names+=("$1"); cmds+=("$2"); command_of[$1]=$2
    declare -ga "times_$1=()" "rss_$1=()"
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
  printf '\n%-22s %9s %9s %9s %12s\n' "" "median s" "min s" "max s" "peak memory"
  for name; do
    local -n peaks=rss_$name
    local memory="-"
    if ((${#peaks[@]})); then memory="$(peak_kib "$name") KiB"; fi
    printf '%-22s %9.3f %9.3f %9.3f %12s\n' "$name" "$(median "$name")" "$(least "$name")" \
      "$(most "$name")" "$memory"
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
verdict() {  # verdict TEXT VALUE LIMIT [UNIT]   (UNIT: x, a ratio, unless given)
  local v=ok unit=${4:-x}
  if [ -n "$judge_type" ] && [ "$judged_type" != "$judge_type" ]; then
    v="not judged: $judged_type build"
  else
    awk -v a="$2" -v b="$3" 'BEGIN {exit !(a <= b)}' || { v=MISSED; missed=1; }
  fi
  printf '%s = %s%s (target <= %s%s)  %s\n' "$1" "$2" "$unit" "$3" "$unit" "$v"
}
