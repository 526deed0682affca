# bash completion for pbx, the PBX archive tool.
# Commands and options are read from pbx's own help, so they are always the
# installed program's; entry names for -i/-x come from 'pbx list ARCHIVE',
# in the code page that --encoding on the line names.

# The commands listed under "Commands:" in 'pbx --help'.
_pbx_commands() {
  "$1" --help 2>/dev/null | awk '
    /^Commands:/ { inside = 1; next }
    inside && /^$/ { exit }
    inside && /^  [a-z]/ { print $1 }'
}

# The option terms in 'pbx [COMMAND] --help', one a line: "-v, --verbose",
# "--files-from=LIST".
_pbx_option_terms() {
  "$@" --help 2>/dev/null | awk '
    /^  -/ || /^      --/ { sub(/^ +/, ""); sub(/  .*/, ""); print }'
}

# The options as they are typed: "-v, --verbose" gives -v and --verbose,
# "--files-from=LIST" gives --files-from= (its value follows).
_pbx_options() {
  _pbx_option_terms "$@" | awk '{
    n = split($0, names, ", ")
    for (i = 1; i <= n; i++) { name = names[i]; sub(/ .*/, "", name); sub(/=.*/, "=", name); print name }
  }'
  echo --help
}

# The options that take a value, without it: "-o, --output=DIR" gives -o
# and --output.
_pbx_value_options() {
  _pbx_option_terms "$@" | awk '/=/ {
    n = split($0, names, ", ")
    for (i = 1; i <= n; i++) { name = names[i]; sub(/[= ].*/, "", name); print name }
  }'
}

# The code pages that --encoding takes, by number, from its lines in
# 'pbx [COMMAND] --help'.
_pbx_code_pages() {
  "$@" --help 2>/dev/null | awk '
    inside && (/^  -/ || /^      --/ || /^$/) { exit }
    /^ *(-., )?--encoding=/ { inside = 1; sub(/^.*--encoding=[^ ]* */, "") }
    inside { while (match($0, /[0-9][0-9][0-9]+/)) { print substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH) } }'
}

# Each line of stdin once, in order.
_pbx_once() { awk '!seen[$0]++'; }

# A word as the shell would read it, without evaluating it: no quotes, no
# backslashes, ~ for the home folder.
_pbx_unquoted() {
  local word=${1//[\\\"\']/}
  printf '%s' "${word/#\~/$HOME}"
}

# The entry names of an archive ($2), in the code page $3 (when given), from
# the text of 'pbx list': number, start and size, then the name and its
# markers ("  [empty]").
_pbx_entries() {
  "$1" list ${3:+"--encoding=$3"} -- "$2" 2>/dev/null |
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
  # -s: "--opt=value" is one word, and gives prev=--opt, cur=value.
  _init_completion -s || return
  local pbx=${words[0]}
  # The words with the one under the cursor as far as the cursor. Where
  # the cursor stands in the blank before a word, bash counts that word as
  # the cursor's: it comes after it.
  local -a line=("${words[@]:0:cword}" "$cur")
  [[ -z $cur && $split != true && -n ${words[cword]} ]] && line+=("${words[cword]}")
  line+=("${words[@]:cword+1}")

  # The command, the archive (the first operand after it, wherever the
  # cursor is), the code page of --encoding, how many operands come before
  # the cursor, and the option whose value the cursor is on.
  local command="" archive="" encoding="" valued="" option="" word k
  local -i i before=0 options_end=0
  [[ $split == true ]] && option=$prev
  for ((i = 1; i < ${#line[@]}; i++)); do
    ((i == cword)) && continue
    word=${line[i]}
    if ((!options_end)) && [[ $word == -* ]]; then
      case $word in
        --) options_end=1 ;;
        --encoding=*) encoding=${word#*=} ;;
        --*=*) ;;
        --*)
          if [[ $valued == *" $word "* ]]; then
            ((i + 1 == cword)) && option=$word
            [[ $word == --encoding ]] && ((i + 1 != cword)) && encoding=${line[i + 1]}
            ((i++))
          fi ;;
        *)  # short options, combined: the first that takes a value takes
            # the rest of the word, or else the next word
          for ((k = 1; k < ${#word}; k++)); do
            [[ $valued == *" -${word:k:1} "* ]] || continue
            if ((k == ${#word} - 1)); then
              ((i + 1 == cword)) && option=-${word:k:1}
              ((i++))
            fi
            break
          done ;;
      esac
      continue
    fi
    if [[ -z $command ]]; then
      ((i > cword)) && break  # the cursor is on the command
      command=$word
      valued=" $(_pbx_value_options "$pbx" "$command" | tr '\n' ' ') "
    else
      [[ -z $archive ]] && archive=$(_pbx_unquoted "$word")
      ((i < cword)) && ((before++))
    fi
  done
  encoding=$(_pbx_unquoted "$encoding")

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _pbx_reply_lines "$cur" < <(_pbx_options "$pbx" | _pbx_once)
    else
      _pbx_reply_lines "$cur" < <(_pbx_commands "$pbx")
    fi
    return
  fi
  # An option's value: entry names of the archive on the line, a folder
  # (extract's output), or a file.
  case $option in
    -i | -x | --include | --exclude)
      [[ -n $archive ]] && _pbx_reply_lines "$cur" < <(_pbx_entries "$pbx" "$archive" "$encoding")
      return ;;
    -o | --output)
      if [[ $command == extract ]]; then _filedir -d; else _filedir pbx; fi
      return ;;
    --encoding)
      _pbx_reply_lines "$cur" < <(_pbx_code_pages "$pbx" "$command")
      return ;;
    ?*) _filedir; return ;;
  esac
  if [[ $cur == -* ]] && ((!options_end)); then
    _pbx_reply_lines "$cur" < <(_pbx_options "$pbx" "$command" | _pbx_once)
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  # ARCHIVE first, and extract, list and check take more; the FILEs of create and update
  # after it.
  case $before,$command in
    0,* | *,extract | *,list | *,check) _filedir pbx ;;
    *,create | *,update) _filedir ;;
  esac
} &&
  complete -F _pbx pbx
