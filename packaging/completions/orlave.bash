# shellcheck shell=bash disable=SC2207
# Completion of orlave's and qpx's command lines in bash (with bash-completion). make install
# puts this file where bash-completion looks for a command's completion, once under each
# program's name; loading either defines both.
#
# The options, and qpx's commands, come from the programs' own --help when completing, so
# that they are those of the program being run, whatever its version. What an option's value
# is (a mode, a folder, ...) and which files a command takes are known here. (The lists of
# words are made as bash-completion makes them, COMPREPLY=($(compgen ...)): none holds a blank.)

# The options that the help text on standard input lists, one a line: the option, and the
# word that names its value when it takes one ("--mode INT", "-o TEXT", "--export DIR",
# "--compression fast|best").
# A help line names one or more options at its start ("  -o,--output TEXT  ...",
# "  --help, --version"), and the value one blank after them.
_orlave_help_options()
{
    awk '
        /^ +-/ {
            line = $0
            match(line, /^ +/)
            if (RLENGTH > 4)
                next # a description carried over onto another line
            line = substr(line, RLENGTH + 1)
            if (!match(line, /^-[^ ,]*(, ?-[^ ,]*)*/))
                next
            names = substr(line, 1, RLENGTH)
            rest = substr(line, RLENGTH + 1)
            value = ""
            if (match(rest, /^ ([A-Z][A-Z0-9_.=]*|[a-z][A-Za-z]*(\|[A-Za-z]+)+)( |$)/))
                value = substr(rest, 2, RLENGTH - 1)
            sub(/ $/, "", value)
            count = split(names, name, /, ?/)
            for (i = 1; i <= count; i++)
                print name[i], value
        }'
}

# Word `$1` as the shell will take it: without its quotes and backslashes, with "~/" as the
# home folder (a word is never evaluated: completing runs nothing that it names).
_orlave_word()
{
    local word=$1
    case $word in
        \'*) word=${word#\'} word=${word%\'} ;;
        \"*) word=${word#\"} word=${word%\"} ;;
        *) word=${word//\\/} ;;
    esac
    [[ $word == \~/* ]] && word=$HOME/${word#\~/}
    printf '%s\n' "$word"
}

# The program being completed, as the shell will run it.
_orlave_program()
{
    _orlave_word "${words[0]}"
}

# Reads the options of `"$@" --help` into the associative array `value_of`: every option is
# a key, with the word naming its value, or empty for an option that takes none.
_orlave_read_options()
{
    local name value
    while read -r name value; do
        value_of[$name]=$value
    done < <("$@" --help 2>/dev/null | _orlave_help_options)
}

# Completes the current word as the options in `value_of`.
_orlave_complete_options()
{
    COMPREPLY=($(compgen -W "${!value_of[*]}" -- "$cur"))
}

# Completes the value of option `$1` (its value word `$2`) common to both programs; fails for
# an option it does not know.
_orlave_complete_value()
{
    case $1 in
        --adapter) COMPREPLY=($(compgen -W 'mda hercules cga ega vga' -- "$cur")) ;;
        --renderer) COMPREPLY=($(compgen -W 'software gpu' -- "$cur")) ;;
        --export | --shots | --capture-dir | -d | --directory) _filedir -d ;;
        *)
            case $2 in
                DIR | FOLDER) _filedir -d ;;
                FILE | PATH) _filedir ;;
                *) return 1 ;;
            esac
            ;;
    esac
}

_orlave()
{
    local cur prev words cword split
    _init_completion -s || return

    local -A value_of=()
    _orlave_read_options "$(_orlave_program)"
    if [[ -n ${value_of[$prev]-} ]]; then
        _orlave_complete_value "$prev" "${value_of[$prev]}"
        return
    fi
    $split && return
    if [[ $cur == -* ]]; then
        _orlave_complete_options
    else
        # The command tail's one argument.
        COMPREPLY=($(compgen -W '/A' -- "$cur"))
    fi
}
complete -F _orlave orlave

# The commands that `qpx --help` lists.
_qpx_commands()
{
    "$1" --help 2>/dev/null | awk '
        /^Subcommands:/ { listing = 1; next }
        /^[^ ]/ { listing = 0 }
        listing && /^  [a-z]/ { print $1 }'
}

# The names of the pictures in library `$2`, as `qpx info` lists them (upper case; lower case
# when the word begun is, as the library finds a name in either).
_qpx_picture_names()
{
    local names
    names=$("$1" info "$2" 2>/dev/null | awk 'listing { print $1 } /^name +offset/ { listing = 1 }')
    [[ $cur == *[a-z]* ]] && names=${names,,}
    COMPREPLY=($(compgen -W "$names" -- "$cur"))
}

_qpx()
{
    local cur prev words cword split
    _init_completion -s || return

    local program i command='' command_at=0
    program=$(_orlave_program)
    local -A value_of=()
    # qpx's own options take no value: the command is the first other word.
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]} command_at=$i
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _orlave_read_options "$program"
            _orlave_complete_options
        else
            COMPREPLY=($(compgen -W "$(_qpx_commands "$program")" -- "$cur"))
        fi
        return
    fi

    _orlave_read_options "$program" "$command"
    if [[ -n ${value_of[$prev]-} ]]; then
        case $prev in
            --mode) COMPREPLY=($(compgen -W '1 2 3 7 8 9 12 13' -- "$cur")) ;;
            --compression) COMPREPLY=($(compgen -W 'fast best' -- "$cur")) ;;
            --palette)
                COMPREPLY=($(compgen -W 'default grey' -- "$cur"))
                _filedir
                ;;
            -o | --output)
                case $command in
                    convert) _filedir -d ;;
                    encode) _filedir qpx ;;
                    pack) _filedir qpl ;;
                    *) _filedir png ;;
                esac
                ;;
            *) _orlave_complete_value "$prev" "${value_of[$prev]}" ;;
        esac
        return
    fi
    $split && return
    if [[ $cur == -* ]]; then
        _orlave_complete_options
        return
    fi

    # Which of the command's arguments the word is: the words after the command that are
    # neither options nor their values.
    local -a arguments=()
    for ((i = command_at + 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            [[ ${words[i]} != *=* && -n ${value_of[${words[i]}]-} ]] && ((i++))
            continue
        fi
        arguments+=("${words[i]}")
    done
    local pictures='qpx|qpl'
    case $command,${#arguments[@]} in
        info,0 | render,0 | view,0 | thumbnail,0) _filedir "$pictures" ;;
        info,1 | render,1 | view,1) _qpx_picture_names "$program" "$(_orlave_word "${arguments[0]}")" ;;
        thumbnail,1) _filedir png ;;
        encode,0) _filedir png ;;
        extract,0) _filedir qpl ;;
        convert,*) _filedir "$pictures" ;;
        pack,0) _filedir qpl ;;
        pack,*)
            # NAME=FILE: the picture file after the name.
            if [[ $cur == *=* ]]; then
                cur=${cur#*=}
                _filedir qpx
            fi
            ;;
    esac
}
complete -F _qpx qpx
