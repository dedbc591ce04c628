# bash completion for icvconv: its options, their values, and the code set
# names of the conversions installed (as icvconv -l lists them).

_icvconv_code_sets()
{
    # "FROM, ALIAS... -> TO, ALIAS...<TAB>PATH": every name on either side.
    "$1" -l 2>/dev/null | while IFS=$'\t' read -r names _; do
        names=${names//->/,}
        local name
        IFS=',' read -ra list <<<"$names"
        for name in "${list[@]}"; do
            name=${name// /}
            if [[ -n $name ]]; then printf '%s\n' "$name"; fi
        done
    done | sort -u
}

# The words of $2... that begin with $1, without regard to case.
_icvconv_matching()
{
    local start=${1,,} word
    shift
    for word in "$@"; do
        if [[ ${word,,} == "$start"* ]]; then printf '%s\n' "$word"; fi
    done
}

_icvconv()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local program=${COMP_WORDS[0]}
    local options="-f --from-code= -t --to-code= -o --output= -M --module-dir= -l --list -c -s --silent
        -v --stats --verbose --illegal= --unmapped= --restore-hex= --string --skip-nul --progress
        --progress= --block-size= --output-buffer= -h --help --usage -V --version
        -i --in-place --backup --backup= --preserve-time --force -r --recursive --detect --detect="
    COMPREPLY=()

    # The option whose value is being completed: "--opt=VALUE" in one word,
    # or split at the "=" by bash (COMP_WORDBREAKS), or "-f VALUE".
    local option="" value=$cur prefix=""
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
        prefix="$option="
    elif [[ $cur == = ]]; then
        option=$prev
        value=""
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi

    local values
    case $option in
        -f | --from-code)
            values="auto $(_icvconv_code_sets "$program")"
            ;;
        -t | --to-code)
            if [[ $value == *//* ]]; then
                local base=${value%%//*}
                values="$base//TRANSLIT $base//IGNORE $base//TRANSLIT//IGNORE"
            else
                values=$(_icvconv_code_sets "$program")
            fi
            ;;
        --illegal) values="stop skip replace hex" ;;
        --unmapped) values="replace skip hex translit error" ;;
        --restore-hex) values="illegal unmapped both" ;;
        --progress) values="auto always never" ;;
        --detect) values="full" ;;
        --backup)
            # Its suffix only after "="; else the next word is a file.
            if [[ -n $prefix || $cur == = || $prev == = ]]; then return 0; fi
            values="" option=""
            ;;
        -o | --output)
            mapfile -t COMPREPLY < <(compgen -f -- "$value")
            return 0
            ;;
        -M | --module-dir)
            mapfile -t COMPREPLY < <(compgen -d -- "$value")
            return 0
            ;;
        --block-size | --output-buffer) return 0 ;;
        *) values="" option="" ;;
    esac
    # --progress and --detect take their value only after "=".
    if [[ -n $option && ! (($option == --progress || $option == --detect) && -z $prefix && $prev != = &&
        $cur != =) ]]; then
        local word
        # shellcheck disable=SC2086
        while IFS= read -r word; do
            COMPREPLY+=("$prefix$word")
        done < <(_icvconv_matching "$value" $values)
        return 0
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
}
complete -o filenames -F _icvconv icvconv
