#!/usr/bin/env zsh
# Completes command lines with pbx's zsh completion function. zsh's own
# completion builtins (compadd, _files) work only inside a completion
# widget: here they are stand-ins that note what would be offered, so this
# checks the function's choices, not zsh's display of them.
# Usage: zsh_completion_test.sh COMPLETION_FUNCTION PBX
emulate -L zsh
# zsh sends SIGCONT to a child it waits for, again each time it wakes. That
# can cancel the stop by which a LeakSanitizer build checks for leaks as it
# exits, and the check then waits forever. pbx's leaks are checked by its
# own tests: here they are not looked for.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
script=${1:A}
path=(${2:A:h} $path)
work=$(mktemp -d)
trap 'rm -rf $work' EXIT
cd $work
printf a >'a b.txt'; printf b >表.dat; printf c >readme
pbx create game.pbx 'a b.txt' 表.dat readme >/dev/null || exit 1
mkdir folder; printf d >补丁.txt
pbx create --encoding=gbk folder/patch.pbx 补丁.txt readme >/dev/null || exit 1
rm 补丁.txt

typeset -a offered
compadd() {
  local suffix=
  [[ $1 == -S ]] && suffix=$2
  offered+=(${^@[${@[(i)--]}+1,-1]}$suffix)
}
_files() { offered+=("[files $*]") }

# offer LINE: what is offered with the cursor at "|".
offer() {
  local before=${1%%|*} after=${1#*|}
  words=(${(z)before})
  [[ -z $before || $before == *' ' ]] && words+=('')
  CURRENT=$#words
  PREFIX=${words[CURRENT]} IPREFIX=
  words+=(${(z)after})
  offered=()
  source $script
  print -r -- ${(j: :)${(o)offered}}
}

integer failures=0
expect() {
  local got=$(offer $1)
  if [[ $got != $2 ]]; then
    print -u2 "FAIL: '$1' offered '$got', expected '$2'"
    (( failures++ ))
  fi
}

expect 'pbx |' 'check create extract list update'
expect 'pbx -|' '--help --version -V -h'
expect 'pbx extract -|' '--encoding= --exclude= --help --include= --jobs= --keep-going --keep-old-files --max-fill= --output= --quiet --skip-old-files --to-stdout --verbose -O -i -j -k -o -q -v -x'
expect 'pbx create -|' '--encoding= --files-from= --help'
expect 'pbx extract |' '[files -g *.(pbx|PBX)]'
expect 'pbx extract game.pbx |' '[files -g *.(pbx|PBX)]'
expect 'pbx list game.pbx |' '[files -g *.(pbx|PBX)]'
expect 'pbx extract -o |' '[files -/]'
expect 'pbx create new.pbx a |' '[files ]'
expect 'pbx create --files-from=|' '[files ]'
expect 'pbx extract game.pbx -i |' 'a b.txt readme 表.dat'
expect 'pbx extract -x | game.pbx' 'a b.txt readme 表.dat'
expect 'pbx extract --exclude=| game.pbx' 'a b.txt readme 表.dat'
expect "pbx extract 'game.pbx' -i |" 'a b.txt readme 表.dat'
expect 'pbx extract -vi | game.pbx' 'a b.txt readme 表.dat'
expect 'pbx extract --include=readme -x | game.pbx' 'a b.txt readme 表.dat'
# Names in the code page that --encoding gives, in either form, wherever.
expect 'pbx extract --encoding=gbk folder/patch.pbx -i |' 'readme 补丁.txt'
expect 'pbx extract --encoding 936 folder/patch.pbx -i |' 'readme 补丁.txt'
expect 'pbx list -x | folder/patch.pbx --encoding=gbk' 'readme 补丁.txt'
# Other values: an archive for update's -o, a file for a list, the code
# pages of the help for --encoding; after "--" no options.
expect 'pbx update -o |' '[files -g *.(pbx|PBX)]'
expect 'pbx update --files-from |' '[files ]'
expect 'pbx list --encoding |' '1252 65001 932 936 949 950'
expect 'pbx extract --encoding=|' '1252 65001 932 936 949 950'
expect 'pbx extract -- -|' '[files -g *.(pbx|PBX)]'

(( failures == 0 )) || exit 1
print "zsh completion: every line completed as expected"
