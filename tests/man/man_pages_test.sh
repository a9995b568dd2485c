#!/usr/bin/env bash
# Every manual page renders through man at 80 columns without a warning and
# without a line wider than 80 columns (Japanese characters take two), and
# has the sections a reader looks for.
# usage: man_pages_test.sh BUILT-MAN-FOLDER SOURCE-MAN-FOLDER
set -uo pipefail
built=$1 source=$2
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check() {  # page, then the headings it must have
  local page=$1; shift
  [ -f "$page" ] || { echo "$page: not made"; failed=1; return; }
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$tmp/out" 2>"$tmp/err"
  if [ -s "$tmp/err" ]; then echo "$page: man warns:"; cat "$tmp/err"; failed=1; fi
  python3 - "$page" "$tmp/out" <<'PY' || failed=1
import sys, unicodedata
bad = 0
for n, line in enumerate(open(sys.argv[2], encoding="utf-8"), 1):
    w = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line.rstrip("\n"))
    if w > 80:
        print(f"{sys.argv[1]}: line {n} is {w} columns: {line.rstrip()}")
        bad = 1
sys.exit(bad)
PY
  for heading in "$@"; do
    grep -q "^$heading\$" "$tmp/out" || { echo "$page: no $heading"; failed=1; }
  done
}

commands=(convert restore text sine play info)
check "$built/en/sonalt-cli.1" NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO" \
  "${commands[@]/#/   }"
check "$built/ja/sonalt-cli.1" 名前 書式 説明 オプション 終了ステータス 環境変数 ファイル 例 関連項目 "${commands[@]/#/   }"
check "$source/sonalt.1" NAME SYNOPSIS DESCRIPTION "   The preview" ENVIRONMENT FILES EXAMPLES "SEE ALSO"
check "$source/ja/sonalt.1" 名前 書式 説明 "   プレビュー" 環境変数 ファイル 例 関連項目
# Every variable the programs read is in sonalt-cli's page.
for variable in SONALT_KERNEL SONALT_COPY SONALT_TRACE LANGUAGE XDG_CONFIG_HOME PULSE_SERVER; do
  for page in "$built/en/sonalt-cli.1" "$built/ja/sonalt-cli.1"; do
    grep -q "^\.B $variable\$" "$page" || { echo "$page: no $variable"; failed=1; }
  done
done
exit $failed
