# bash completion for ostrel: the commands, their flags, the -t values, and directories for -d and for
# build's argument.

# Prints the command word of the line so far as the program finds it: the first word that is neither a
# flag nor a flag's value. Before the command word every flag but --help takes a value unless the value is
# joined to it (-dDIR, or --directory=DIR, which arrives as three words: --directory, = and DIR); -h too,
# which the root does not define. A "--" there ends the search: no command can follow, and "--" is printed.
_ostrel_command() {
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --)
                printf '%s' "$word"
                return
                ;;
            --help) ;;
            -? | --*)
                if [[ ${COMP_WORDS[i + 1]} == = ]]; then
                    ((i += 2))
                else
                    ((i++))
                fi
                ;;
            -*) ;;
            *)
                printf '%s' "$word"
                return
                ;;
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
        --)
            # The program prints its own help whatever follows: nothing to offer.
            ;;
        "")
            # The flags that may come before the command word; -w would take the command word as its value.
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--directory -d --template -t --help -h" -- "$cur")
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
