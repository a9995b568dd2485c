#!/usr/bin/env bash
# The completions made from sonalt-cli's own command line: bash asked at the
# places a user presses Tab, zsh and fish read by the shells themselves.
# usage: completions_test.sh COMPLETIONS-FOLDER
set -uo pipefail
dir=$1
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# words typed (the last one is being completed) | the completions wanted
cases=(
  "sonalt-cli |-h --help -V --version convert restore text sine play info guess scan"
  "sonalt-cli co|convert"
  "sonalt-cli text --channels |stereo mono"
  "sonalt-cli convert --channels |stereo mono 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"
  "sonalt-cli convert --bits |4 8 16 24 32 64"
  "sonalt-cli convert --encoding |pcm adpcm ulaw alaw float"
  "sonalt-cli convert --rf64 |auto always never"
  "sonalt-cli convert --le|--length"
  "sonalt-cli restore --on-exists s|serial skip"
  "sonalt-cli restore --|--help --length --offset-bits --on-exists --out-dir --quiet --verbose --recursive --hidden --json --dry-run"
  "sonalt-cli convert --on-exists s|serial skip"
  "sonalt-cli text --bits |4 8 16"
  "sonalt-cli sine --bits |8 16"
  "sonalt-cli play --bits |4 8 16 24 32 64"
  "sonalt-cli play --encoding |pcm adpcm ulaw alaw float"
  "sonalt-cli sine --rate 4|44100 48000"
  "sonalt-cli sine --r|--rate"
  "sonalt-cli convert --rate |"
  "sonalt-cli convert -o $tmp/folder_|$tmp/folder_only"
)
mkdir "$tmp/folder_only" && touch "$tmp/folder_file"
for row in "${cases[@]}"; do
  typed=${row%%|*} wanted=${row#*|}
  got=$(bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _sonalt_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$dir/sonalt-cli" "$typed")
  want=$(printf "%s\n" $wanted | sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "bash: '$typed' completes to '$got', wanted '$want'"
    failed=1
  fi
done

zsh -n "$dir/_sonalt-cli" || { echo "zsh does not read _sonalt-cli"; failed=1; }
fish --no-execute "$dir/sonalt-cli.fish" || { echo "fish does not read sonalt-cli.fish"; failed=1; }
grep -q -- "-l on-exists" "$dir/sonalt-cli.fish" || { echo "fish: no --on-exists"; failed=1; }
grep -q -- "--on-exists\[" "$dir/_sonalt-cli" || { echo "zsh: no --on-exists"; failed=1; }
exit $failed
