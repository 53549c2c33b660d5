#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Install steps: every program that a test or a script runs comes from a Debian package that
# the script's own install step lists, so that a clean machine gets it and a missing line
# fails here, not only on a new machine.
#
# A program is a word that names an executable on PATH: any word of a shell script (comments
# left out), and in a C++ test's string literals the first word and each word after a shell
# operator or `command -v`. Its package is found with dpkg -S. It is covered when that
# package is part of every Debian system (Essential, or of priority required), or is listed,
# or a listed package needs it (Depends or Pre-Depends, directly or not). Tests, ./test,
# ./run and .ci/run install the *.run.txt and *.test.txt lists; bench/compare the *.run.txt
# and *.bench.txt lists; fuzz/run the *.run.txt and *.fuzz.txt lists.
set -euo pipefail
source_dir=${KESTRUNE_SOURCE_DIR:?}
cd "$source_dir"
shopt -s nullglob

list_files() {
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    find "$@" -type f 2>/dev/null | sed 's|^\./||'
  fi
}

files_of_scope() {
  case "$1" in
    tests) list_files tests scripts test run .ci | grep -E '\.(sh|cpp|h)$|^(test|run|\.ci/run)$' |
      grep -v '^tests/data/' ;;
    bench) list_files bench | grep -E '\.(sh|cpp|h)$|^bench/compare(\.d/[^.]*)?$' ;;
    fuzz) list_files fuzz | grep -E '\.(sh|cpp|h)$|^fuzz/run$' ;;
  esac
}

# The words of a file that may name a program: in shell scripts, the words in a command's
# place (after an operator, a keyword or assignments) and the words a `for` loop walks; in C++
# sources, the first word of a string literal that looks like a command line (it holds an
# option or an operator, or it opens a call with one word and a space: `("gifsicle "`), and
# the word after `command -v`.
shell_commands() {
  [ $# -gt 0 ] || return 0
  sed -E -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#.*//' -e 's/=\(\)/=/g' \
    -e 's/(\|\||&&|[|;(){}`]|\$\()/\n/g' "$@" |
    sed -E -e ':strip' \
      -e 's/^[[:space:]]*(then|do|else|elif|if|while|until|!|exec|time|nohup|xargs|env|command( -v)?|timeout [^ ]+|[[:alpha:]_][[:alnum:]_]*=("[^"]*"|[^ ]*))([[:space:]]|$)//' \
      -e 't strip' -e 's/^[[:space:]]*for [[:alnum:]_]+ in //' -e 's/^[[:space:]]+//' |
    sed -E -n -e '/^for /d' -e 's/^([[:alpha:]][[:alnum:]_.+-]*)([[:space:]].*)?$/\1/p' \
      -e 's/^([[:alpha:]][[:alnum:]_.+-]*[[:space:]]+)+$/&/p' | tr ' \t' '\n\n'
}
cpp_commands() {
  [ $# -gt 0 ] || return 0
  cat "$@" | grep -v '^[[:space:]]*#[[:space:]]*include' | grep -oE '\(?"[^"]*"' |
    grep -E '(^"|^\("| )-|\||&&|;|command -v|^\("[[:alpha:]][[:alnum:]_.+-]* "$' | tr -d '"(' |
    sed -E -e 's/(\|\||&&|[|;]|\$\(|command -v)/\n/g' |
    sed -E -n 's/^[[:space:]]*([[:alpha:]][[:alnum:]_.+-]*)([[:space:]].*)?$/\1/p'
}
candidate_words() {
  local cpp=() shell=() file
  for file in "$@"; do
    case "$file" in *.cpp | *.h) cpp+=("$file") ;; *) shell+=("$file") ;; esac
  done
  { cpp_commands "${cpp[@]}"; shell_commands "${shell[@]}"; } |
    grep -E '^[[:alpha:]][[:alnum:]_.+-]*$' | sort -u
}

# Installed packages: what each needs, provides, and whether every system has it.
declare -A needs=() base=() provider=()
while IFS=$'\t' read -r pkg essential priority depends provides; do
  needs[$pkg]=$depends
  [ "$essential" = yes ] || [ "$priority" = required ] && base[$pkg]=1
  for name in $(printf '%s\n' "$provides" | tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g'); do
    provider[$name]="${provider[$name]:-} $pkg"
  done
done < <(dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\t${Provides}\n' |
  sed -n 's/^installed\t//p')

# Every installed package that the given packages need, themselves included.
dependency_closure() {
  local -A seen=()
  local queue=("$@") pkg dep
  while [ ${#queue[@]} -gt 0 ]; do
    pkg=${queue[-1]}
    unset 'queue[-1]'
    [ -n "${seen[$pkg]:-}" ] && continue
    seen[$pkg]=1
    for dep in $(printf '%s\n' "${needs[$pkg]:-}" | tr ',|' '\n\n' |
      sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g'); do
      [ -n "${needs[$dep]+set}" ] && queue+=("$dep")
      for p in ${provider[$dep]:-}; do queue+=("$p"); done
    done
  done
  printf '%s\n' "${!seen[@]}"
}

# The words of every scope, and the package of each word that names a program.
declare -A scope_words=() owner=()
for scope in tests bench fuzz; do
  mapfile -t files < <(files_of_scope "$scope")
  while IFS= read -r word; do
    scope_words[$scope]+="$word"$'\n'
    [ -n "${owner[$word]+set}" ] && continue
    owner[$word]=""
    [ "$(type -t "$word" 2>/dev/null)" = file ] || continue
    path=$(type -P "$word")
    case "$path" in /usr/* | /bin/* | /sbin/*) owner[$word]="?$path" ;; esac
  done < <(candidate_words "${files[@]}")
done
# One dpkg -S for every spelling of every program's path (with and without /usr, links
# followed), as it is slow.
declare -A path_of=() package_of=()
for word in "${!owner[@]}"; do
  [[ "${owner[$word]}" == \?* ]] || continue
  path=${owner[$word]#?}
  real=$(readlink -f "$path")
  path_of[$word]="$path $real ${path#/usr} ${real#/usr} /usr${path#/usr} /usr${real#/usr}"
done
if [ ${#path_of[@]} -gt 0 ]; then
  while IFS= read -r line; do
    pkg=${line%%: /*}
    package_of[/${line#*: /}]=${pkg%%[:,]*}
  done < <(dpkg -S $(printf '%s\n' ${path_of[@]} | sort -u) 2>/dev/null || true)
fi
for word in "${!path_of[@]}"; do
  for candidate in ${path_of[$word]}; do
    [ -n "${package_of[$candidate]:-}" ] && owner[$word]=${package_of[$candidate]} && break
  done
done

failures=0
check_scope() {
  local scope=$1 lists=$2 word where pkg
  shift 2
  local -A covered=()
  while IFS= read -r pkg; do covered[$pkg]=1; done < <(dependency_closure $(
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$@" | tr -d ' \t' | sort -u))
  while IFS= read -r word; do
    [ -n "$word" ] || continue
    pkg=${owner[$word]:-}
    [ -n "$pkg" ] || continue
    [[ "$pkg" != \?* ]] && { [ -n "${base[$pkg]:-}" ] || [ -n "${covered[$pkg]:-}" ]; } && continue
    where=$(files_of_scope "$scope" | xargs grep -lw -- "$word" | tr '\n' ' ')
    if [[ "$pkg" == \?* ]]; then
      echo "FAIL: $word (${pkg#?}), run by ${where}is owned by no package"
    else
      echo "FAIL: $word, run by ${where}comes from $pkg, which the $lists lists do not name"
    fi
    failures=1
  done <<<"${scope_words[$scope]:-}"
}

check_scope tests "*.run.txt and *.test.txt" packages/*.run.txt packages/*.test.txt
check_scope bench "*.run.txt and *.bench.txt" packages/*.run.txt packages/*.bench.txt
check_scope fuzz "*.run.txt and *.fuzz.txt" packages/*.run.txt packages/*.fuzz.txt
[ $failures -eq 0 ] && echo "every program that the tests and scripts run is in their install lists"
exit $failures
