# Checks shared by check-install and check-make-install; sourced, with $tmp a scratch folder.

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

check_tree() {  # root: a prefix holding bin/ and share/man/man1/
  local root=$1 out status=0
  [[ -x $root/bin/keyloom-init ]] || fail "no executable $root/bin/keyloom-init"
  out=$(HOME=$tmp/home XDG_CONFIG_HOME= "$root/bin/keyloom-init" -h 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$root/bin/keyloom-init -h exited $status"
  [[ $out == *"path to config file"* ]] || fail "-h printed no usage text: $out"
  local man
  man=$(ls "$root"/share/man/man1/keyloom-init.1* 2>/dev/null | head -1)
  [[ -n $man ]] || fail "no manual page under $root/share/man/man1"
  # One version: what the program prints is what its manual page says.
  local version
  version=$("$root/bin/keyloom-init" -version) || fail "$root/bin/keyloom-init -version failed"
  zcat -f "$man" | grep -q "^\.TH .*\"$version\"" ||
    fail "manual page is not of $version: $(zcat -f "$man" | grep '^\.TH')"
  if command -v groff >/dev/null; then
    local warnings
    warnings=$( (zcat -f "$man" | groff -man -Tutf8 -ww -z) 2>&1)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
  fi
}

check_stripped() {  # binary: carries neither a symbol table nor debug information
  local sections
  sections=$(readelf -S --wide "$1" | grep -oE ' \.(symtab|debug_[a-z_]+)' | tr -d ' ' | sort -u |
    tr '\n' ' ') || true
  [[ -z $sections ]] || fail "$1 is not stripped: it holds $sections"
}
