# bash completion for pbx, the PBX archive tool.
# Commands and options are read from pbx's own help, so they are always the
# installed program's; entry names for -i/-x come from 'pbx list ARCHIVE'.

# The commands listed under "Commands:" in 'pbx --help'.
_pbx_commands() {
  "$1" --help 2>/dev/null | awk '
    /^Commands:/ { inside = 1; next }
    inside && /^$/ { exit }
    inside && /^  [a-z]/ { print $1 }'
}

# The options in 'pbx [COMMAND] --help': "  -v, --verbose   text" gives -v and
# --verbose, "--files-from=LIST" gives --files-from= (its value follows).
_pbx_options() {
  "$@" --help 2>/dev/null | awk '
    /^  -/ || /^      --/ {
      term = $0; sub(/^ +/, "", term); sub(/  .*/, "", term)
      n = split(term, names, ", ")
      for (i = 1; i <= n; i++) {
        name = names[i]; sub(/ .*/, "", name); sub(/=.*/, "=", name)
        print name
      }
    }'
  echo --help
}

# Each line of stdin once, in order.
_pbx_once() { awk '!seen[$0]++'; }

# The entry names of an archive, from the text of 'pbx list': number, start
# and size, then the name and its markers ("  [empty]").
_pbx_entries() {
  "$1" list -- "$2" 2>/dev/null |
    sed -E 's/^ *[0-9]+ +-?[0-9]+ +-?[0-9]+  //; s/(  \[[a-z-]+\])+$//'
}

# COMPREPLY = the lines of stdin that start with $1, quoted for the shell.
_pbx_reply_lines() {
  local line
  COMPREPLY=()
  while IFS= read -r line; do
    [[ $line == "$1"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
  done
}

_pbx() {
  local cur prev words cword split
  # -s: "--opt=value" gives prev=--opt, cur=value.
  _init_completion -s || return
  local pbx=${words[0]} command="" archive="" i word before=0
  # The command, the archive (the first argument after it, wherever the
  # cursor is) and how many arguments come before the cursor; options that
  # take their value as the next word skip it.
  for ((i = 1; i < ${#words[@]}; i++)); do
    word=${words[i]}
    # The word under the cursor is being completed, unless the cursor
    # stands on the blank before it.
    ((i == cword)) && [[ $word == "$cur" ]] && continue
    case $word in
      -i | -x | -o | --include | --exclude | --output) ((i++)) ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          ((i > cword)) && break  # the cursor is on the command
          command=$word
        else
          [[ -z $archive ]] && archive=$word
          ((i < cword)) && ((before++))
        fi ;;
    esac
  done
  # As the shell would read it, without evaluating it: no quotes, no
  # backslashes, ~ for the home folder.
  archive=${archive//[\\\"\']/}
  archive=${archive/#\~/$HOME}

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _pbx_reply_lines "$cur" < <(_pbx_options "$pbx" | _pbx_once)
    else
      _pbx_reply_lines "$cur" < <(_pbx_commands "$pbx")
    fi
    return
  fi
  # An option's value: entry names of the archive on the line, a folder,
  # or a file.
  case $prev in
    -i | -x | --include | --exclude)
      [[ -n $archive ]] && _pbx_reply_lines "$cur" < <(_pbx_entries "$pbx" "$archive")
      return ;;
    -o | --output) _filedir -d; return ;;
    --files-from) _filedir; return ;;
  esac
  if [[ $cur == -* ]]; then
    _pbx_reply_lines "$cur" < <(_pbx_options "$pbx" "$command" | _pbx_once)
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  # ARCHIVE first, and extract takes more; the FILEs of create and update
  # after it.
  case $before,$command in
    0,* | *,extract) _filedir pbx ;;
    *,create | *,update) _filedir ;;
  esac
} &&
  complete -F _pbx pbx
