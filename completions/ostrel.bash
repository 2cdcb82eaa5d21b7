# bash completion for ostrel: the commands, their flags, the -t values, and directories for -d and for
# build's argument.

# Prints the command word of the line so far (build or create), or nothing.
_ostrel_command() {
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            build | create)
                printf '%s' "$word"
                return
                ;;
            --) return ;;
            # A flag before the command word carries a value, so the next word is not the command.
            -d | --directory | -t | --template) ((i++)) ;;
        esac
    done
}

_ostrel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # With "=" among the word breaks, --template=na arrives as three words: --template, = and na.
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    case $prev in
        -t | --template)
            mapfile -t COMPREPLY < <(compgen -W "native docker" -- "$cur")
            return
            ;;
        -d | --directory)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
    esac

    local command
    command=$(_ostrel_command)
    case $command in
        "")
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--help -h" -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -W "build create" -- "$cur")
            fi
            ;;
        build)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--directory -d --help -h" -- "$cur")
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            fi
            ;;
        create)
            # The application name is the user's to choose: only flags are offered.
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--template -t --without-ui -w --help -h" -- "$cur")
            fi
            ;;
    esac
}

complete -F _ostrel ostrel
