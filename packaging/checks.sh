# Checks shared by check-install and check-make-install; sourced, with $tmp a scratch folder.

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

check_tree() {  # root: a prefix holding bin/, share/man/man1/, the completions and the licence
  local root=$1 out status=0
  [[ -x $root/bin/keyloom-init ]] || fail "no executable $root/bin/keyloom-init"
  out=$(HOME=$tmp/home XDG_CONFIG_HOME= "$root/bin/keyloom-init" -h 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$root/bin/keyloom-init -h exited $status"
  [[ $out == *"path to config file"* ]] || fail "-h printed no usage text: $out"
  local man
  man=$(compgen -G "$root/share/man/man1/keyloom-init.1*" | sed -n 1p) || true
  [[ -n $man ]] || fail "no manual page under $root/share/man/man1"
  # One version: what the program prints is what its manual page says.
  local version
  version=$("$root/bin/keyloom-init" -version) || fail "$root/bin/keyloom-init -version failed"
  grep -q "^\.TH .*\"$version\"" <<<"$(zcat -f "$man")" ||
    fail "manual page is not of $version: $(zcat -f "$man" | grep '^\.TH')"
  if command -v groff >/dev/null; then
    local warnings
    warnings=$( (zcat -f "$man" | groff -man -Tutf8 -ww -z) 2>&1)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
  fi
  # zsh searches vendor-completions under /usr on Debian, site-functions elsewhere.
  local zsh_dir=site-functions
  [[ $root == */usr ]] && zsh_dir=vendor-completions
  local f
  for f in share/bash-completion/completions/keyloom-init \
    share/fish/vendor_completions.d/keyloom-init.fish "share/zsh/$zsh_dir/_keyloom-init" \
    share/doc/keyloom-init/copyright share/doc/keyloom-init/changelog.gz; do
    [[ -s $root/$f ]] || fail "$root/$f is missing"
  done
  gzip -t "$root/share/doc/keyloom-init/changelog.gz" || fail "changelog.gz is no gzip file"
}

check_version() {  # root, version: the program and its manual page name the package's version
  local out
  out=$(HOME=$tmp/home XDG_CONFIG_HOME= "$1/bin/keyloom-init" -version 2>&1) ||
    fail "keyloom-init -version failed: $out"
  [[ $out == "keyloom-init $2" ]] || fail "keyloom-init -version printed \"$out\", not version $2"
  grep -q "^\.TH .*\"keyloom-init $2\"" <<<"$(zcat -f "$1"/share/man/man1/keyloom-init.1*)" ||
    fail "the manual page does not name version $2"
}

check_stripped() {  # binary: carries neither a symbol table nor debug information
  local sections
  sections=$(readelf -S --wide "$1" | grep -oE ' \.(symtab|debug_[a-z_]+)' | tr -d ' ' | sort -u |
    tr '\n' ' ') || true
  [[ -z $sections ]] || fail "$1 is not stripped: it holds $sections"
}

check_static() {  # binary: no program interpreter, no shared library
  if grep -q 'INTERP' <<<"$(readelf -l --wide "$1")"; then fail "$1 is not linked statically"; fi
  if grep -q '(NEEDED)' <<<"$(readelf -d "$1" 2>/dev/null)"; then fail "$1 needs shared libraries"; fi
}

needed_libraries() {  # binary: the sonames it needs, one a line
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# binary, built with Debian's hardening flags: linked dynamically, position-independent, with
# read-only relocations and immediate binding, and the stack protector.
check_hardened_dynamic() {
  local bin=$1 header dynamic
  header=$(readelf -h "$bin")
  dynamic=$(readelf -d "$bin")
  grep -q 'Requesting program interpreter' <<<"$(readelf -l --wide "$bin")" ||
    fail "$bin is not linked dynamically"
  [[ $header == *"DYN (Position-Independent Executable"* || $dynamic == *"FLAGS_1"*"PIE"* ]] ||
    fail "$bin is not position-independent"
  grep -q 'GNU_RELRO' <<<"$(readelf -l --wide "$bin")" || fail "$bin has no RELRO segment"
  [[ $dynamic == *"BIND_NOW"* || $dynamic == *"FLAGS"*" NOW"* ]] || fail "$bin is not bound now"
  local symbols
  symbols=$(readelf --dyn-syms --wide "$bin")
  [[ $symbols == *__stack_chk_fail* ]] || fail "$bin was built without the stack protector"
}

# deb, binary (extracted), copyright: every library the binary needs is a dependency of the
# package and is named in the copyright file.
check_dependencies() {
  local deb=$1 bin=$2 copyright=$3 depends lib path pkg
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ -n $depends ]] || fail "the package declares no dependencies"
  while read -r lib; do
    grep -qF "$lib" "$copyright" || fail "the copyright file does not name $lib"
    # awk reads to the end: leaving early would end ldconfig by SIGPIPE, a failure under pipefail.
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && path == "" { path = $NF } END { print path }')
    [[ -n $path ]] || fail "$lib is not installed here"
    pkg=
    for candidate in "$path" "$(readlink -f "$path")" "${path/#\/lib\//\/usr\/lib\/}"; do
      pkg=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') && [[ -n $pkg ]] && break
    done
    [[ -n $pkg ]] || fail "no package holds $path"
    [[ ", $depends," == *", $pkg "* || ", $depends," == *", $pkg,"* ]] ||
      fail "the package needs $lib from $pkg but depends on: $depends"
  done < <(needed_libraries "$bin")
}

# deb, root (extracted): lintian reports no error or warning; a warning that stays is overridden
# in the package, with its reason, and no error is.
# copyright: machine-readable, and every licence a Files paragraph names ("A and B", "A or B")
# has its text in a paragraph of its own.
check_copyright() {
  local copyright=$1 missing
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$(head -1 "$copyright")" ||
    fail "$copyright is not in the machine-readable format"
  missing=$(awk '
    /^$/ { files = 0; first = 1; next }
    first && /^License: / { sub(/^License: /, ""); text[$0] = 1; first = 0; next }
    /^Files: / { files = 1 }
    files && /^License: / {
      sub(/^License: /, ""); n = split($0, names, / (and|or) /)
      for (i = 1; i <= n; i++) used[names[i]] = 1
    }
    { first = 0 }
    END { for (u in used) if (!(u in text)) print u }' "$copyright")
  [[ -z $missing ]] || fail "$copyright names licences without their text: $missing"
}

check_lintian() {
  local deb=$1 root=$2 overrides tag
  command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps --package)"
  overrides=$root/usr/share/lintian/overrides/keyloom-init
  if [[ -f $overrides ]]; then
    while read -r tag; do
      [[ $(lintian-explain-tags "$tag" 2>/dev/null) != *"E: $tag"* ]] ||
        fail "the package overrides the error $tag"
    done < <(grep -v '^#' "$overrides" | sed -n 's/^\(keyloom-init[^:]*: *\)\?\([a-z0-9-]*\).*/\2/p')
  fi
  local out status=0
  out=$(lintian --fail-on error,warning --display-info --show-overrides "$deb" 2>&1) || status=$?
  out=$(grep -v 'running with root privileges' <<<"$out" || true)
  [[ -z $out ]] || printf '%s\n' "$out"
  [[ $status -eq 0 ]] || fail "lintian failed on $(basename "$deb")"
  if grep -q '^E: ' <<<"$out"; then fail "lintian reports errors"; fi
  return 0
}
