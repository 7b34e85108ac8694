# bash completion for keyloom-init
# Options with one dash or two, as the program takes them; a file name after -config (also in
# the -config=FILE form).

_keyloom_init() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits -config=FILE at "=" when COMP_WORDBREAKS holds it.
  if [[ $cur == = && ($prev == -config || $prev == --config) ]]; then
    cur=
  elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}=
  fi

  case $prev in
    -config | --config | -config= | --config=)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac
  case $cur in
    -config=* | --config=*)
      local prefix=${cur%%=*}=
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "${cur#*=}"))
      # Without "=" in COMP_WORDBREAKS the word still holds the option.
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W '-config -h -help -undo -version --config --help --undo --version' -- "$cur"))
      return
      ;;
  esac
}
complete -F _keyloom_init keyloom-init
