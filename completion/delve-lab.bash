# bash completion for delve-lab: its commands, each command's options, and
# their values (bot names, won|died, floor numbers, files and folders).
# Installed as share/bash-completion/completions/delve-lab; to try it from
# the source tree: source completion/delve-lab.bash
#
# tests/install/completion_test.py checks these lists against
# `delve-lab --help` and every `delve-lab COMMAND --help`.

# COMPREPLY from compgen, one word a line, so that file names may hold spaces.
_delve_lab_reply() {
    mapfile -t COMPREPLY < <(compgen "$@")
}

_delve_lab() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local prefix=""
    COMPREPLY=()

    # "--bot=sc": bash splits at '=' (it is in COMP_WORDBREAKS) into
    # "--bot" "=" "sc", or keeps it whole when '=' is not a word break.
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        prefix=${prev}=
        cur=${cur#*=}
    fi

    if ((COMP_CWORD == 1)); then
        _delve_lab_reply -W "dataset floors play replay sim solve stats summary -h --help --version" -- "$cur"
        return 0
    fi

    local command=${COMP_WORDS[1]} options="" takes_file=""
    case $command in
        dataset) options="--bot --out --seeds --append --jobs --max-states --beam" ;;
        floors) options="--seed --count --floor --csv" ;;
        play) options="--seed --daily --record --replace --par" ;;
        replay) options="--final --turn --delay --seed" takes_file=1 ;;
        sim) options="--games --seed --bot --jobs --csv --keep --replace --keep-only --report" ;;
        solve) options="--seed --seeds --best-score --out --replace --max-states --max-seconds --beam --jobs --csv" ;;
        stats) options="--count --seed --floor --csv --jobs --report" ;;
        summary) options="--report" takes_file=1 ;;
        *) return 0 ;;
    esac
    options+=" -h --help"

    # The value of the option before the cursor.
    case $prev in
        --bot)
            [[ $command == sim ]] && _delve_lab_reply -P "$prefix" -W "planner runner scorer" -- "$cur"
            [[ $command == dataset ]] && _delve_lab_reply -P "$prefix" -W "planner runner scorer solver" -- "$cur"
            return 0
            ;;
        --keep-only)
            [[ $command == sim ]] && _delve_lab_reply -P "$prefix" -W "won died" -- "$cur"
            return 0
            ;;
        --floor)
            _delve_lab_reply -P "$prefix" -W "1 4 7 10 13 16 19 22 25" -- "$cur"
            return 0
            ;;
        --report | --out)
            compopt -o filenames 2>/dev/null
            _delve_lab_reply -P "$prefix" -f -- "$cur"
            return 0
            ;;
        --record | --csv)
            # A file for play and sim; floors' and stats' --csv is a flag.
            if [[ $command == play || $command == sim ]]; then
                compopt -o filenames 2>/dev/null
                _delve_lab_reply -P "$prefix" -f -- "$cur"
                return 0
            fi
            ;;
        --keep)
            compopt -o filenames 2>/dev/null
            _delve_lab_reply -d -- "$cur"
            return 0
            ;;
        --daily)
            # play's DATE: today in UTC, or any other day typed.
            [[ $command == play ]] && _delve_lab_reply -W "$(date -u +%F 2>/dev/null)" -- "$cur"
            return 0
            ;;
        --seed | --count | --games | --jobs | --turn | --delay | --max-states | --max-seconds | --beam)
            return 0  # a number
            ;;
    esac

    # After "--" only operands follow.
    local i after_dashes=""
    for ((i = 2; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == "--" ]] && after_dashes=1
    done
    if [[ -z $after_dashes && ($cur == -* || -z $takes_file) ]]; then
        _delve_lab_reply -W "$options" -- "$cur"
    elif [[ -n $takes_file ]]; then
        compopt -o filenames 2>/dev/null
        _delve_lab_reply -f -- "$cur"
    fi
    return 0
}
complete -F _delve_lab delve-lab
