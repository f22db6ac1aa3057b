# bash completion for quelmark, quelmark-list and quelmark-import.
# Installed once under each program's name, so bash-completion finds it for
# whichever of them is completed first; it sets up all three.

_quelmark_backups() {
  # The backups of the run folder ($1), by the folder names --restore takes.
  local entry
  for entry in "$1"/backups/*/; do
    [[ -d $entry ]] && printf '%s\n' "$(basename "$entry")"
  done
}

_quelmark() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $prev == --restore && $cur != -* ]]; then
    # The run folder is the one -C names, as the program takes it.
    local folder=. i
    for ((i = 1; i < COMP_CWORD - 1; i++)); do
      [[ ${COMP_WORDS[i]} == -C ]] && folder=${COMP_WORDS[i + 1]/#\~/$HOME}
    done
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$(_quelmark_backups "$folder")" -- "$cur"))
    return
  fi
  if [[ $prev == -C ]]; then
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  local options='-C -n --dry-run --no-pause --no-backup --list-backups --restore --force -h --help -V --version'
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

_quelmark_list() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $prev == --kind ]]; then
    COMPREPLY=($(compgen -W 'renegade renegade272 renegade413 renegade-config iniquity gecho gecho-index hpt crashmail' -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--kind -h --help -V --version' -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$cur"))
}

_quelmark_import() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --format)
      COMPREPLY=($(compgen -W 'na areas-bbs' -- "$cur"))
      return
      ;;
    --settings | --areafix) ;;
    *)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--format --settings --no-board --areafix -h --help -V --version' -- "$cur"))
        return
      fi
      ;;
  esac
  # The echolists (and the settings file): any file name.
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _quelmark quelmark
complete -F _quelmark_list quelmark-list
complete -F _quelmark_import quelmark-import
