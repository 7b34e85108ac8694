# fish completion for keyloom-init
complete -c keyloom-init -f
complete -c keyloom-init -o config -l config -r -F -d 'path to config file'
complete -c keyloom-init -o h -o help -l help -d 'print the usage and exit'
complete -c keyloom-init -o undo -l undo -d "put the config file back as it was before the wizard's last write to it"
complete -c keyloom-init -o version -l version -d 'print the version and exit'
complete -c keyloom-init -o command -l command -x -d 'the key runs this shell command'
complete -c keyloom-init -o function -l function -x -d 'the key runs this function of modules.yaml (MODULE.FUNCTION)'
complete -c keyloom-init -o icon -l icon -x -d 'the key shows this icon file'
complete -c keyloom-init -o json -l json -d 'with -list: the keys as a JSON array'
complete -c keyloom-init -o key -l key -x -a '(seq 0 31)' -d 'the key to set up'
complete -c keyloom-init -o list -l list -d 'print every key the config file binds'
complete -c keyloom-init -o param -l param -x -d 'a parameter of -function (NAME=VALUE)'
complete -c keyloom-init -o remove -l remove -x -a '(seq 0 31)' -d 'remove this key'
complete -c keyloom-init -o yes -l yes -d 'answer yes to writing or removing the key'
complete -c keyloom-init -o move -l move -x -d 'move key N to key M (N:M)'
complete -c keyloom-init -o copy -l copy -x -d 'copy key N to key M (N:M)'
complete -c keyloom-init -o swap -l swap -d 'with -move: an occupied target moves to the key moved'
complete -c keyloom-init -o replace -l replace -d "with -move or -copy: an occupied target's entry is replaced"
