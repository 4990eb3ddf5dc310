# bash completion for bravik-cli: its commands, each command's options, HEX files where a HEX
# file is expected and hidraw nodes after --path.

_bravik_cli_files() {  # completes files matching the glob $1 (any file when empty) and folders
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -n $1 ]]; then
        COMPREPLY+=($(compgen -d -- "$cur") $(compgen -f -X "!$1" -- "$cur"))
    else
        COMPREPLY+=($(compgen -f -- "$cur"))
    fi
}

_bravik_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local hex='*.[hH][eE][xX]'
    COMPREPLY=()

    # The command is the first word that is not an option; the words after it that are neither
    # options nor an option's value are its file arguments.
    local command="" i word
    local -a files=() used=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $command ]]; then
            [[ $word != -* ]] && command=$word
            continue
        fi
        case $word in
            --path | --wait | --log | --expect-checksum | --count) used+=("$word"); ((i++)) ;;
            -*) used+=("$word") ;;
            *) files+=("$word") ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "checksum convert check verify list download watch --help --version" -- "$cur"))
        return
    fi

    case $prev in
        --path)
            COMPREPLY=($(compgen -W "$(compgen -G "${BRAVIK_DEV:-/dev}/hidraw*")" -- "$cur"))
            return ;;
        --wait | --expect-checksum | --count) return ;;
        --log) _bravik_cli_files ""; return ;;
    esac

    local options="--help"
    case $command in
        list | verify) options+=" --json" ;;
        download) options+=" --force --allow-unsigned --path --all --wait --log --expect-checksum" ;;
        watch) options+=" --force --allow-unsigned --log --expect-checksum --count" ;;
    esac
    if [[ $cur == -* ]]; then
        local option
        options=" $options "
        for option in "${used[@]}"; do
            options=${options// $option / }
            # --path and --all pick the devices in two ways that exclude each other.
            [[ $option == --path ]] && options=${options// --all / }
            [[ $option == --all ]] && options=${options// --path / }
        done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command:${#files[@]} in
        checksum:0 | check:0 | verify:0 | convert:0 | download:0 | watch:0) _bravik_cli_files "$hex" ;;
        convert:1) _bravik_cli_files "" ;;
    esac
}

complete -F _bravik_cli bravik-cli
