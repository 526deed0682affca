# fish completion for pbx, the PBX archive tool. As in the bash completion,
# commands and options are read from pbx's own help, and entry names for
# -i/-x come from 'pbx list ARCHIVE', in the code page of --encoding.

# The commands listed under "Commands:" in 'pbx --help'.
function __pbx_commands -a pbx
    $pbx --help 2>/dev/null | awk '
        /^Commands:/ { inside = 1; next }
        inside && /^$/ { exit }
        inside && /^  [a-z]/ { print $1 }'
end

# The option terms in 'pbx [COMMAND] --help', one a line: "-v, --verbose",
# "--files-from=LIST".
function __pbx_option_terms
    $argv --help 2>/dev/null | awk '
        /^  -/ || /^      --/ { sub(/^ +/, ""); sub(/  .*/, ""); print }'
end

# The options as they are typed; one that takes "=VALUE" ends in "=".
function __pbx_options
    begin
        __pbx_option_terms $argv | awk '{
            n = split($0, names, ", ")
            for (i = 1; i <= n; i++) { name = names[i]; sub(/ .*/, "", name); sub(/=.*/, "=", name); print name }
        }'
        echo -- --help
    end | awk '!seen[$0]++'
end

# The options that take a value, without it: "-o, --output=DIR" gives -o
# and --output.
function __pbx_value_options
    __pbx_option_terms $argv | awk '/=/ {
        n = split($0, names, ", ")
        for (i = 1; i <= n; i++) { name = names[i]; sub(/[= ].*/, "", name); print name }
    }'
end

# The code pages that --encoding takes, by number, from its lines in
# 'pbx [COMMAND] --help'.
function __pbx_code_pages
    $argv --help 2>/dev/null | awk '
        inside && (/^  -/ || /^      --/ || /^$/) { exit }
        /^ *(-., )?--encoding=/ { inside = 1; sub(/^.*--encoding=[^ ]* */, "") }
        inside { while (match($0, /[0-9][0-9][0-9]+/)) { print substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH) } }'
end

# The entry names of an archive, in the code page given (if any), from the
# text of 'pbx list'.
function __pbx_entries -a pbx archive encoding
    set -l code_page
    test -n "$encoding"; and set code_page --encoding=$encoding
    $pbx list $code_page -- $archive 2>/dev/null |
        sed -E 's/^ *[0-9]+ +-?[0-9]+ +-?[0-9]+  //; s/(  \[[a-z-]+\])+$//'
end

# What to offer for the token under the cursor.
function __pbx_complete
    set -l before (commandline -opc)
    set -l all (commandline -op)
    set -l current (commandline -ct)
    set -l pbx $before[1]
    # The token under the cursor follows those before it in all; a cursor
    # in a blank has none, and the token after the blank is no longer the
    # cursor's.
    set -l at 0
    test -n "$current"; and set at (math (count $before) + 1)
    # The command, the archive (the first operand after it, wherever the
    # cursor is), the code page of --encoding, how many operands come
    # before the cursor, and the option whose value the cursor is on.
    set -l command
    set -l archive
    set -l encoding
    set -l option
    set -l valued
    set -l count 0
    set -l options_end 0
    set -l i 2
    while test $i -le (count $all)
        set -l word $all[$i]
        set -l next (math $i + 1)
        if test $i -eq $at
            # the token being completed: nothing yet
        else if test $options_end -eq 0; and string match -q -- '-*' $word
            # An option that takes the next token as its value, unless the
            # cursor comes first: then the cursor is on its value.
            set -l takes_next
            switch $word
                case --
                    set options_end 1
                case '--encoding=*'
                    set encoding (string replace -- --encoding= '' $word)
                case '--*=*'
                case '--*'
                    contains -- $word $valued; and set takes_next $word
                case '*' # short ones, combined: the first that takes a value
                    # takes the rest of the token, or else the next token
                    set -l length (string length -- $word)
                    for k in (seq 2 $length)
                        set -l letter -(string sub -s $k -l 1 -- $word)
                        contains -- $letter $valued; or continue
                        test $k -eq $length; and set takes_next $letter
                        break
                    end
            end
            if test -n "$takes_next"
                if test $i -eq (count $before)
                    set option $takes_next
                else
                    test $takes_next = --encoding; and set encoding $all[$next]
                    set next (math $i + 2)
                end
            end
        else if test -z "$command"
            test $i -gt (count $before); and break # the cursor is on the command
            set command $word
            set valued (__pbx_value_options $pbx $command)
        else
            test -z "$archive"; and set archive $word
            test $i -le (count $before); and set count (math $count + 1)
        end
        set i $next
    end

    if test -z "$command"
        if string match -q -- '-*' $current
            __pbx_options $pbx
        else
            __pbx_commands $pbx
        end
        return
    end
    # An option's value, after "--opt=" or as the next token: entry names
    # of the archive on the line, a folder (extract's output), or a file.
    set -l prefix
    if test -z "$option"; and test $options_end -eq 0; and string match -qr -- '^--[^=]*=' $current
        set option (string replace -r -- '=.*' '' $current)
        set prefix $option=
        set current (string replace -r -- '^[^=]*=' '' $current)
    end
    switch $option
        case -i -x --include --exclude
            test -n "$archive"; and __pbx_entries $pbx $archive "$encoding" | string replace -r -- '^' "$prefix"
            return
        case -o --output
            if test "$command" = extract
                __fish_complete_directories $current | string replace -r -- '^' "$prefix"
            else
                __fish_complete_path $current | string replace -r -- '^' "$prefix"
            end
            return
        case --encoding
            __pbx_code_pages $pbx $command | string replace -r -- '^' "$prefix"
            return
        case '?*'
            __fish_complete_path $current | string replace -r -- '^' "$prefix"
            return
    end
    if string match -q -- '-*' $current; and test $options_end -eq 0
        __pbx_options $pbx $command
        return
    end
    # ARCHIVE first, and extract, list and check take more; the FILEs of create and update
    # after it.
    switch $count,$command
        case '0,*' '*,extract' '*,list' '*,check' # .pbx files and folders
            __fish_complete_suffix .pbx | string match -ri -- '^.*(?:\.pbx|/)(?:\t.*)?$'
        case '*,create' '*,update'
            __fish_complete_path $current
    end
end

complete -c pbx -f -a '(__pbx_complete)'
