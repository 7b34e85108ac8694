# bash completion for keyloom-init
# Options with one dash or two, as the program takes them; a file name after -config (also in
# the -config=FILE form), a key number after -key and -remove, nothing offered after the other
# options that take a value.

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
    -key | --key | -key= | --key= | -remove | --remove | -remove= | --remove=)
      COMPREPLY=($(compgen -W "$(seq 0 31)" -- "$cur"))
      return
      ;;
    -command | --command | -function | --function | -param | --param | -icon | --icon | \
      -command= | --command= | -function= | --function= | -param= | --param= | -icon= | --icon= | \
      -move | --move | -move= | --move= | -copy | --copy | -copy= | --copy=)
      COMPREPLY=()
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
      local options='-command -config -copy -function -h -help -icon -json -key -list -move -param -remove -replace -swap -undo -version -yes'
      COMPREPLY=($(compgen -W "$options ${options//-/--}" -- "$cur"))
      return
      ;;
  esac
}
complete -F _keyloom_init keyloom-init
