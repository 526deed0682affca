# fish completion for pbx, the PBX archive tool. As in the bash completion,
# commands and options are read from pbx's own help, and entry names for
# -i/-x come from 'pbx list ARCHIVE'.

# The commands listed under "Commands:" in 'pbx --help'.
function __pbx_commands -a pbx
    $pbx --help 2>/dev/null | awk '
        /^Commands:/ { inside = 1; next }
        inside && /^$/ { exit }
        inside && /^  [a-z]/ { print $1 }'
end

# The options in 'pbx [COMMAND] --help'; one that takes "=VALUE" ends in "=".
function __pbx_options
    begin
        $argv --help 2>/dev/null | awk '
            /^  -/ || /^      --/ {
                term = $0; sub(/^ +/, "", term); sub(/  .*/, "", term)
                n = split(term, names, ", ")
                for (i = 1; i <= n; i++) {
                    name = names[i]; sub(/ .*/, "", name); sub(/=.*/, "=", name)
                    print name
                }
            }'
        echo -- --help
    end | awk '!seen[$0]++'
end

# The entry names of an archive, from the text of 'pbx list'.
function __pbx_entries -a pbx archive
    $pbx list -- $archive 2>/dev/null |
        sed -E 's/^ *[0-9]+ +-?[0-9]+ +-?[0-9]+  //; s/(  \[[a-z-]+\])+$//'
end

# What to offer for the token under the cursor.
function __pbx_complete
    set -l before (commandline -opc)
    set -l all (commandline -op)
    set -l current (commandline -ct)
    set -l pbx $before[1]
    set -l command
    set -l archive
    set -l count 0
    # The command, the archive (the first argument after it, wherever the
    # cursor is) and how many arguments come before the cursor; options
    # that take their value as the next word skip it.
    set -l skip 0
    for i in (seq 2 (count $all))
        test $i -eq (math (count $before) + 1); and continue
        if test $skip -eq 1
            set skip 0
            continue
        end
        switch $all[$i]
            case -i -x -o --include --exclude --output
                set skip 1
            case '-*'
            case '*'
                if test -z "$command"
                    test $i -gt (count $before); and break
                    set command $all[$i]
                else
                    test -z "$archive"; and set archive $all[$i]
                    test $i -le (count $before); and set count (math $count + 1)
                end
        end
    end

    if test -z "$command"
        if string match -q -- '-*' $current
            __pbx_options $pbx
        else
            __pbx_commands $pbx
        end
        return
    end
    # An option's value, after "--opt=" or as the next word: entry names
    # of the archive on the line, a folder, or a file.
    set -l option $before[-1]
    set -l prefix
    if string match -qr -- '^--[^=]*=' $current
        set option (string replace -r -- '=.*' '' $current)
        set prefix $option=
        set current (string replace -r -- '^[^=]*=' '' $current)
    end
    switch $option
        case -i -x --include --exclude
            test -n "$archive"; and __pbx_entries $pbx $archive | string replace -r -- '^' "$prefix"
            return
        case -o --output
            __fish_complete_directories $current | string replace -r -- '^' "$prefix"
            return
        case --files-from
            __fish_complete_path $current | string replace -r -- '^' "$prefix"
            return
    end
    if string match -q -- '-*' $current
        __pbx_options $pbx $command
        return
    end
    # ARCHIVE first, and extract takes more; create's FILEs after it.
    switch $count,$command
        case '0,*' '*,extract'  # .pbx files and folders
            __fish_complete_suffix .pbx | string match -ri -- '^.*(?:\.pbx|/)(?:\t.*)?$'
        case '*,create' '*,update'
            __fish_complete_path $current
    end
end

complete -c pbx -f -a '(__pbx_complete)'
