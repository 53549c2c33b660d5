#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Manual pages and shell completions against the programs: every option `--help` lists is
# described in the program's manual page and offered by its bash and zsh completions; the
# bash completion offers options, their values and picture files (not other files); the zsh
# completions load and register for their programs.
# Exits 77 (skipped) when bash-completion or zsh is not installed.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR  # a command that stopped the script

source_dir=${KESTRUNE_SOURCE_DIR:?}
build=${KESTRUNE_BUILD_DIR:?}
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "SKIP: bash-completion not installed"; exit 77; }
command -v zsh >/dev/null || { echo "SKIP: zsh not installed"; exit 77; }
completions="$source_dir/packaging/completions"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

programs=(kestrune-cli)
[ -x "$build/kestrune" ] && programs+=(kestrune)
for program in "${programs[@]}"; do
  # The option column of --help: "  -h, --help   ..." gives -h and --help.
  options=$(env -u DISPLAY "$build/$program" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' |
    grep -oE -- '--?[a-z][-a-z]*' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no options"
  for option in $options; do
    grep -qF -- "*$option*" "$source_dir/docs/man/$program.1.scd.in" ||
      fail "$option of $program is not in its manual page"
    grep -qw -- "$option" "$completions/bash/$program" || fail "$option of $program: not in bash"
    grep -qw -- "$option" "$completions/zsh/_$program" || fail "$option of $program: not in zsh"
  done
  zsh -n "$completions/zsh/_$program" || fail "zsh syntax of _$program"
  registered=$(zsh -f -c "fpath=('$completions/zsh' \$fpath); autoload -Uz compinit;
    compinit -u -d '$(mktemp -u)'; print -r -- \${_comps[$program]-}")
  [ "$registered" = "_$program" ] || fail "zsh does not register _$program for $program"
done

# bash: what a Tab after the typed line offers, sorted, in a folder with pictures and others.
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
touch "$pictures/a.bmp" "$pictures/B.JPG" "$pictures/c.png" "$pictures/d.gif" "$pictures/notes.txt"
mkdir "$pictures/sub"
offered() {
  (cd "$pictures" && bash -c '
    source "$1"; source "$2"; source "$3"
    compopt() { :; }   # only valid inside a real completion
    line=$4
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    "$5" "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]-}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$bash_completion" "$completions/bash/kestrune-cli" "$completions/bash/kestrune" "$1" "$2")
}
check() {
  local got
  got=$(offered "$1" "$2")
  [ "$got" = "$3 " ] || fail "bash: '$1' offers '$got', not '$3'"
}
check 'kestrune-cli --dir' _kestrune_cli '--direction='
check 'kestrune-cli --direction ' _kestrune_cli 'ccw cw'
check 'kestrune-cli --name=p' _kestrune_cli 'prefix'
check 'kestrune-cli --quality 9' _kestrune_cli '90'
check 'kestrune-cli --out-dir ' _kestrune_cli 'sub'
check 'kestrune-cli --jobs=' _kestrune_cli "$(seq -s ' ' 1 "$(nproc)")"
check 'kestrune-cli -j ' _kestrune_cli "$(seq -s ' ' 1 "$(nproc)" | tr ' ' '\n' | sort | tr '\n' ' ')B.JPG a.bmp c.png d.gif sub"
check 'kestrune-cli --keep-going ' _kestrune_cli 'B.JPG a.bmp c.png d.gif sub'
check 'kestrune-cli -- ' _kestrune_cli 'B.JPG a.bmp c.png d.gif sub'
check 'kestrune --v' _kestrune '--version'
check 'kestrune ' _kestrune 'B.JPG a.bmp c.png d.gif sub'
exit $failed
