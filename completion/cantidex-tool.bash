# bash completion for cantidex-tool and cantidex: their options, the
# tool's commands, the hymnal numbers 1 to 7 (and services for verify and
# repair), each command's own options and their values, the subcommands of
# service, file names for import, export, index --output, board --output,
# service import and export and suggest --lectionary, and folders for --dir
# and -C.

# File names (or, with -d, folders) that start with $cur, each one word
# whatever blanks it holds, quoted as the shell needs and a folder ended by
# a slash: bash-completion's _filedir where it is loaded, compgen otherwise.
_cantidex_files() {
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
        return
    fi
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    if [[ ${1-} == -d ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_cantidex_tool() {
    local cur prev word command="" i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="list get import export update delete verify find index calendar rebuild repair compact service sung board suggest help"

    # The command is the first word that is neither an option nor the folder
    # of --dir or -C; "--" ends the options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == --dir || $word == -C ]]; then
            ((i++))
            continue
        fi
        if [[ $word == -- ]]; then
            ((i++))
            ((i < COMP_CWORD)) && command=${COMP_WORDS[i]}
            break
        fi
        if [[ $word != -* ]]; then
            command=$word
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $prev == --dir || $prev == -C ]]; then
            _cantidex_files -d
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--dir -C --help -h --version --" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    # help COMMAND: the commands again.
    if [[ $command == help ]]; then
        (( COMP_CWORD == i + 1 )) && COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
        return
    fi
    local position=$((COMP_CWORD - i))
    # find takes words and options anywhere; index takes a hymnal or "all"
    # first; calendar takes no hymnal.
    case $command in
        find)
            case $prev in
                --hymnal) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7" -- "$cur")) ;;
                --format) COMPREPLY=($(compgen -W "text csv json" -- "$cur")) ;;
                --title|--author|--composer|--subject|--season|--scripture|--meter|--tune|--sung-since|--not-sung-since) ;;
                *)
                    [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--title --author --composer --subject --season --scripture --meter --tune --hymnal --sung-since --not-sung-since --format" -- "$cur"))
                    ;;
            esac
            return
            ;;
        sung)
            case $prev in
                --hymnal) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7" -- "$cur")) ;;
                --title) ;;
                *) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--title --hymnal" -- "$cur")) ;;
            esac
            return
            ;;
        suggest)
            # A date first, then options; the lectionary is a file.
            case $prev in
                --hymnal) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7" -- "$cur")) ;;
                --format) COMPREPLY=($(compgen -W "text csv json" -- "$cur")) ;;
                --lectionary) COMPREPLY=($(compgen -f -- "$cur")) ;;
                --readings|--weeks) ;;
                *) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--readings --lectionary --weeks --hymnal --format" -- "$cur")) ;;
            esac
            return
            ;;
        service)
            # The subcommand first; then dates, hymns and files are the user's.
            if ((position == 1)); then
                COMPREPLY=($(compgen -W "add list show delete import export" -- "$cur"))
                return
            fi
            case ${COMP_WORDS[i+1]}:$prev in
                list:--format) COMPREPLY=($(compgen -W "text csv json" -- "$cur")) ;;
                list:--from|list:--to|add:--occasion) ;;
                list:*) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--from --to --format" -- "$cur")) ;;
                add:*) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--occasion" -- "$cur")) ;;
                import:*|export:*) ((position == 2)) && _cantidex_files ;;
            esac
            return
            ;;
        index)
            case $prev in
                --by) COMPREPLY=($(compgen -W "title firstline tune meter scripture subject season author composer all" -- "$cur")) ;;
                --format) COMPREPLY=($(compgen -W "text csv html" -- "$cur")) ;;
                --output) _cantidex_files ;;
                *)
                    if ((position == 1)); then
                        COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 all" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "--by --format --output" -- "$cur"))
                    fi
                    ;;
            esac
            return
            ;;
        board)
            # A date, then the options; the date is the user's.
            case $prev in
                --format) COMPREPLY=($(compgen -W "text html" -- "$cur")) ;;
                --output) COMPREPLY=($(compgen -f -- "$cur")) ;;
                *) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--format --output" -- "$cur")) ;;
            esac
            return
            ;;
        calendar)
            # A year or --date DATE: only the option can be offered.
            [[ $prev != --date && $cur == -* ]] && COMPREPLY=($(compgen -W "--date" -- "$cur"))
            return
            ;;
    esac
    if ((position == 1)); then
        case $command in
            verify|repair) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 services" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7" -- "$cur")) ;;
        esac
        return
    fi
    case $command in
        import)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--replace --no-duplicates" -- "$cur"))
            else
                _cantidex_files
            fi
            ;;
        export)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--bom" -- "$cur"))
            else
                _cantidex_files
            fi
            ;;
        verify)
            COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 services" -- "$cur"))
            ;;
        rebuild)
            [[ $prev != --sort-memory ]] && COMPREPLY=($(compgen -W "--sort-memory" -- "$cur"))
            ;;
        update)
            ((position > 2)) && COMPREPLY=($(compgen -W "TITLE= AUTHOR= COMPOSER= HYMNBOOK= SUBJECT= CHURCHYR= FORMAT= BIBLE= STYLE= METER= TUNE= VERSEA= VERSEB=" -- "$cur"))
            compopt -o nospace 2>/dev/null
            ;;
    esac
}
complete -F _cantidex_tool cantidex-tool

# cantidex: its options and the folder of --dir and -C; the run-time options
# (V=5, /B) are the user's to type.
_cantidex() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $prev == --dir || $prev == -C ]]; then
        _cantidex_files -d
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--dir -C --help -h --version --" -- "$cur"))
    fi
}
complete -F _cantidex cantidex
