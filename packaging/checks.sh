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
    local warnings wide
    warnings=$( (zcat -f "$man" | groff -man -Tutf8 -ww -z) 2>&1)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
    # Read in an 80-column terminal, no line runs past the edge.
    wide=$(zcat -f "$man" | groff -man -Tutf8 -rLL=80n -P-cbou 2>/dev/null |
      LC_ALL=C.UTF-8 grep -nE '^.{81,}' || true)
    [[ -z $wide ]] || fail "manual page lines past 80 columns: $wide"
  fi
  # The page sends the reader only to what the package installs: the source tree is not there.
  local elsewhere
  elsewhere=$(zcat -f "$man" | grep -nE 'README|\.md\b|\b(src|bench|tests|packaging)/' || true)
  [[ -z $elsewhere ]] || fail "the manual page refers to files that are not installed: $elsewhere"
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
  local segments dynamic
  segments=$(readelf -l --wide "$1")
  dynamic=$(readelf -d "$1" 2>/dev/null || true)
  [[ $segments != *INTERP* ]] || fail "$1 is not linked statically"
  [[ $dynamic != *"(NEEDED)"* ]] || fail "$1 needs shared libraries"
}

needed_libraries() {  # binary: the sonames it needs, one a line
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

opened_libraries() {  # binary: the sonames it opens while it runs (dlopen), one a line
  strings -a "$1" | grep -xE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | sort -u || true
}

# binary, built with Debian's hardening flags: linked dynamically, position-independent, with
# read-only relocations and immediate binding, and the stack protector.
check_hardened_dynamic() {
  local bin=$1 header dynamic segments
  header=$(readelf -h "$bin")
  dynamic=$(readelf -d "$bin")
  segments=$(readelf -l --wide "$bin")
  [[ $segments == *"Requesting program interpreter"* ]] || fail "$bin is not linked dynamically"
  [[ $header == *"DYN (Position-Independent Executable"* || $dynamic == *"FLAGS_1"*"PIE"* ]] ||
    fail "$bin is not position-independent"
  [[ $segments == *GNU_RELRO* ]] || fail "$bin has no RELRO segment"
  [[ $dynamic == *"BIND_NOW"* || $dynamic == *"FLAGS"*" NOW"* ]] || fail "$bin is not bound now"
  local symbols
  symbols=$(readelf --dyn-syms --wide "$bin")
  [[ $symbols == *__stack_chk_fail* ]] || fail "$bin was built without the stack protector"
}

# build (a Release build folder): the hardening that Debian 12's dpkg-buildflags leaves out is on
# every compile line where the compiler takes it, and control-flow protection is marked in every
# object (the binary carries no such mark: the C library's start files are built without it).
check_more_hardening() {
  local build=$1 compiler flag commands objects unmarked
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  commands=$build/compile_commands.json
  [[ -s $commands ]] || fail "$commands is missing"
  for flag in -fstack-clash-protection -fcf-protection; do
    "$compiler" -Werror "$flag" -x c++ -c /dev/null -o /dev/null 2>/dev/null || continue
    if grep '"command"' "$commands" | grep -qv -- "$flag"; then
      fail "compiled without $flag: $(grep '"command"' "$commands" | grep -v -- "$flag" | head -1)"
    fi
  done
  if "$compiler" -Werror -fcf-protection -x c++ -c /dev/null -o /dev/null 2>/dev/null &&
    [[ $(uname -m) == x86_64 ]]; then
    objects=$(find "$build" -name '*.o' -path '*CMakeFiles*' ! -path '*CompilerId*')
    [[ -n $objects ]] || fail "no objects in $build"
    unmarked=$(for o in $objects; do
      readelf -n "$o" | grep -q 'x86 feature: IBT, SHSTK' || echo "$o"
    done)
    [[ -z $unmarked ]] || fail "objects without control-flow protection: $unmarked"
  fi
}

# deb, binary (extracted), copyright: every library the binary needs, or opens while it runs,
# is a dependency of the package and is named in the copyright file.
check_dependencies() {
  local deb=$1 bin=$2 copyright=$3 depends lib path pkg
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ -n $depends ]] || fail "the package declares no dependencies"
  while read -r lib; do
    grep -qF "$lib" "$copyright" || fail "the copyright file does not name $lib"
    # awk reads to the end: an early exit would fail ldconfig's write (pipefail).
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found { print $NF; found = 1 }')
    [[ -n $path ]] || fail "$lib is not installed here"
    pkg=
    for candidate in "$path" "$(readlink -f "$path")" "${path/#\/lib\//\/usr\/lib\/}"; do
      pkg=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') && [[ -n $pkg ]] && break
    done
    [[ -n $pkg ]] || fail "no package holds $path"
    [[ ", $depends," == *", $pkg "* || ", $depends," == *", $pkg,"* ]] ||
      fail "the package needs $lib from $pkg but depends on: $depends"
  done < <(needed_libraries "$bin"; opened_libraries "$bin")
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
