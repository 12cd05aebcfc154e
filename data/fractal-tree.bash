# Bash completion for fractal-tree: its options, and file names after --save, --record, --video and --from
# (and with --palette's names after it).
_fractal_tree() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
        --save | --record | --video | --from)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$current")
            return
            ;;
        --terminal-graphics)
            mapfile -t COMPREPLY < <(compgen -W "sixel kitty symbols" -- "$current")
            return
            ;;
        --look)
            mapfile -t COMPREPLY < <(compgen -W "sharp crt" -- "$current")
            return
            ;;
        --hue-by)
            mapfile -t COMPREPLY < <(compgen -W "maps" -- "$current")
            return
            ;;
        --palette)
            # A name, or a palette's file.
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -W "colour magma inferno plasma viridis fire ice" -- "$current"; compgen -f -- "$current")
            return
            ;;
        --scale | --save-scale | --rate | --terminal-size | --view | --size | --seconds | --fps)
            COMPREPLY=()  # a number, COLSxROWS, X0,Y0,X1,Y1 or WxH
            return
            ;;
    esac
    local options="--headless --terminal --terminal-graphics --terminal-size --scale --fullscreen --look --save --save-scale --view --size --shade --gamma --brightness --oversample --palette --hue-by --attractor --from --rate --record --video --seconds --fps --again --help --version"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
}
complete -F _fractal_tree fractal-tree
