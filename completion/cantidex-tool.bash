# bash completion for cantidex-tool: its options, its commands, the hymnal
# numbers 1 to 7 (and services for verify and repair), each command's own
# options and their values, the subcommands of service, and file names for
# import, export, index --output, service import and export and suggest
# --lectionary.

_cantidex_tool() {
    local cur prev word command="" i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="list get import export update delete verify find index calendar rebuild repair compact service sung suggest"

    if [[ $prev == --dir ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi
    # The command is the first word that is neither an option nor --dir's folder.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == --dir ]]; then
            ((i++))
            continue
        fi
        if [[ $word != -* ]]; then
            command=$word
            break
        fi
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "--dir --help $commands" -- "$cur"))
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
                import:*|export:*) ((position == 2)) && COMPREPLY=($(compgen -f -- "$cur")) ;;
            esac
            return
            ;;
        index)
            case $prev in
                --by) COMPREPLY=($(compgen -W "title firstline tune meter scripture subject season author composer all" -- "$cur")) ;;
                --format) COMPREPLY=($(compgen -W "text csv html" -- "$cur")) ;;
                --output) COMPREPLY=($(compgen -f -- "$cur")) ;;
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
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
        export)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--bom" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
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
