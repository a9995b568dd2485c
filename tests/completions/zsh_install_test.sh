#!/usr/bin/env bash
# make install, then a new zsh on that prefix completes sonalt-cli: the
# completion lands where zsh looks under the prefix (share/zsh/site-functions).
# usage: zsh_install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
[ -f "$tmp/prefix/share/zsh/site-functions/_sonalt-cli" ] ||
  { echo "no share/zsh/site-functions/_sonalt-cli under the prefix"; exit 1; }
# An interactive zsh on a pseudo terminal, its completion system started as
# a user's .zshrc starts it, and Tab pressed after "sonalt-cli con".
cat > "$tmp/ask.zsh" <<'ZSH'
prefix=$1
zmodload zsh/zpty
zpty z "env -i HOME=$prefix TERM=dumb PATH=$prefix/bin:/usr/bin:/bin zsh -f -i"
zpty -w z "PS1='>'; fpath=($prefix/share/zsh/site-functions \$fpath); autoload -U compinit; compinit -u -D"
for i in 1 2 3 4 5; do while zpty -r -t z line; do :; done; sleep 0.2; done
zpty -w -n z $'sonalt-cli con\t'
buf=
for i in $(seq 50); do
  while zpty -r -t z line; do buf+=$line; done
  [[ $buf == *"sonalt-cli convert"* ]] && break
  sleep 0.1
done
zpty -d z
print -r -- "$buf"
ZSH
got=$(timeout 30 zsh -f "$tmp/ask.zsh" "$tmp/prefix" | tr -d '\r')
case $got in
  *"sonalt-cli convert"*) ;;
  *) echo "zsh completed 'sonalt-cli con' to: $got"; exit 1 ;;
esac
