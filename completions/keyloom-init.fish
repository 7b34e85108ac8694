# fish completion for keyloom-init
complete -c keyloom-init -f
complete -c keyloom-init -o config -l config -r -F -d 'path to config file'
complete -c keyloom-init -o h -o help -l help -d 'print the usage and exit'
complete -c keyloom-init -o undo -l undo -d "undo the wizard's last write to the config file"
complete -c keyloom-init -o version -l version -d 'print the version and exit'
