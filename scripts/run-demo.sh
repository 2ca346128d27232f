#!/usr/bin/env bash
# Runs BINDIR/install on the demo machine under DIR (see make-demo-machine.sh)
# from drive A:, with C:\WINDOWS on the DOS PATH, then shows what it changed.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DIR BINDIR" >&2; exit 2; }
dir=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
c=$dir/c

status=0
(
  cd "$dir/a"
  export DOS_DRIVE_A="$dir/a" DOS_DRIVE_C="$c" DOS_CWD='A:\'
  export DOS_ENV_PATH='C:\WINDOWS;C:\DOS'
  exec "$bin/install"
) || status=$?

# Prints a DOS text file's changes against its backup, CR LF shown as line ends.
show_change() {
  local new=$1 bak=$2
  [ -f "$new" ] || return 0
  if [ -f "$bak" ]; then
    echo "--- ${new#"$c"/} (before: ${bak#"$c"/})"
    diff -u --label before --label after <(tr -d '\r' <"$bak") <(tr -d '\r' <"$new") || true
  fi
}

echo
echo "== What the installer changed on C: (exit status $status)"
show_change "$c/AUTOEXEC.BAT" "$c/AUTOEXEC.BAK"
show_change "$c/WINDOWS/SYSTEM.INI" "$c/WINDOWS/SYSTEM.BAK"
show_change "$c/WINDOWS/SYSTEM/SETUP.INF" "$c/WINDOWS/SYSTEM/SETUP.BAK"

echo
echo "== Files copied from A: (with their dates)"
found=0
for f in "$dir"/a/*; do
  name=$(basename "$f")
  [ "$name" = INSTALL.INF ] && continue
  for target in "$c"/*/"$name" "$c"/WINDOWS/SYSTEM/"$name"; do
    [ -f "$target" ] || continue
    found=1
    printf '  %-36s %s\n' "C:/${target#"$c"/}" "$(date -r "$target" '+%Y-%m-%d %H:%M:%S')"
  done
done
[ $found -eq 1 ] || echo "  (none)"
exit $status
