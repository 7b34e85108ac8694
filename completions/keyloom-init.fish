# fish completion for keyloom-init
complete -c keyloom-init -f
complete -c keyloom-init -o config -l config -r -F -d 'path to config file'
complete -c keyloom-init -o h -o help -l help -d 'print the usage and exit'
complete -c keyloom-init -o undo -l undo -d "put the config file back as it was before the wizard's last write to it"
complete -c keyloom-init -o version -l version -d 'print the version and exit'
