# bash completion for vormask: commands, their options, and files or
# directories where a command takes them.
_vormask() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local commands="fonts match list sort catalog query parse lang specimen cache exec"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local command=${words[1]} sub=""
  case $command in
    fonts)
      if [[ $cword -eq 2 ]]; then
        COMPREPLY=($(compgen -W "add remove list check sync --help" -- "$cur"))
        return
      fi
      sub=${words[2]} ;;
    lang)
      if [[ $cword -eq 2 ]]; then
        COMPREPLY=($(compgen -W "has contains --help" -- "$cur"))
        return
      fi
      sub=${words[2]} ;;
  esac
  case $prev in
    -o|--output) COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --index|--size|--text|--char|--family) return ;;
  esac
  local options="--help"
  case "$command${sub:+ $sub}" in
    "fonts "*) options+=" --json" ;;
    match) options+=" --explain --batch --json" ;;
    list|sort) options+=" --explain --json" ;;
    catalog|parse|"lang has"|"lang contains") options+=" --json" ;;
    query) options+=" --index --char --json" ;;
    specimen) options+=" -o --output --text --size --family" ;;
    cache) options+=" --clear --json" ;;
    exec) options+=" --check" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case "$command${sub:+ $sub}" in
    "fonts remove")
      # Registered keys (one a line, blanks kept), then files.
      local IFS=$'\n'
      local keys
      keys=$("${words[0]}" fonts list 2>/dev/null | cut -f1)
      COMPREPLY=($(compgen -W "$keys" -- "$cur") $(compgen -f -- "$cur")) ;;
    "fonts add"|query) COMPREPLY=($(compgen -f -- "$cur")) ;;
    "fonts sync") COMPREPLY=($(compgen -d -- "$cur")) ;;
    exec) COMPREPLY=($(compgen -c -- "$cur")) ;;
  esac
}
complete -o filenames -F _vormask vormask
