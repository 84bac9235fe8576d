#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as someone outside the project would: the
# installed tool runs, and a C program builds against the installed header and library once
# through pkg-config and once through find_package, and renders the same page as the tool.
# install_test.sh BUILD_DIR PREFIX LIBDIR VERSION GENERATOR CONSUMER_SOURCE MANPAGE(0|1) [EXTRA_CFLAGS]
set -u
build=$1 prefix=$2 libdir=$3 version=$4 generator=$5 consumer=$6 manpage=$7 extra_cflags=${8:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v pkg-config >/dev/null || { echo "pkg-config is missing"; exit 77; }
cc=${CC:-cc}
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

# Exactly these files and no test, benchmark, fuzz target, static library or update bridge.
major=${version%%.*}
expected=$(sed '/^$/d' <<LIST | sort
bin/nimbet
include/nimbet/preview/nimbet_preview.h
$libdir/cmake/NimbetPreview/NimbetPreviewConfig.cmake
$libdir/cmake/NimbetPreview/NimbetPreviewConfigVersion.cmake
$libdir/cmake/NimbetPreview/NimbetPreviewTargets.cmake
$libdir/libnimbet_preview.so
$libdir/libnimbet_preview.so.$major
$libdir/libnimbet_preview.so.$version
$libdir/pkgconfig/nimbet-preview.pc
$([ "$manpage" = 1 ] && echo share/man/man1/nimbet.1)
LIST
)
installed=$(cd "$prefix" && find . \( -type f -o -type l \) ! -name 'NimbetPreviewTargets-*.cmake' | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"

lib=$prefix/$libdir/libnimbet_preview.so.$version
objdump -p "$lib" | grep -q "SONAME *libnimbet_preview.so.$major\$" || fail "SONAME is not libnimbet_preview.so.$major"
exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}')
[ "$exports" = nimbet_preview_html ] || fail "the library exports '$exports', not only nimbet_preview_html"
"$prefix/bin/nimbet" --version | grep -qx "nimbet $version" || fail "the installed nimbet does not run"
if [ "$manpage" = 1 ]; then
  grep -q '^\.SH COMMANDS' "$prefix/share/man/man1/nimbet.1" && grep -q '^\.SS preview' "$prefix/share/man/man1/nimbet.1" ||
    fail "the manual page lacks the commands"
fi

work=$prefix/../install-test-work
rm -rf "$work" && mkdir -p "$work"
printf '# Installed\n\n```mermaid\npie\n"a" : 1\n```\n' >"$work/doc.md"
"$prefix/bin/nimbet" preview "$work/doc.md" -o "$work/tool.html" || fail "nimbet preview"
grep -q '<h1>Installed</h1>' "$work/tool.html" || fail "the installed tool's page has no heading"

# pkg-config, with nothing of the build tree on any path.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion nimbet-preview)" = "$version" ] || fail "pkg-config --modversion"
# shellcheck disable=SC2046,SC2086
if $cc $extra_cflags -Wall -Wextra -Werror -o "$work/host" "$consumer/host.c" $(pkg-config --cflags --libs nimbet-preview); then
  LD_LIBRARY_PATH=$prefix/$libdir "$work/host" "$work/doc.md" >"$work/pkg-config.html" || fail "the pkg-config program failed"
  cmp -s "$work/tool.html" "$work/pkg-config.html" || fail "the pkg-config program's page differs from the tool's"
else
  fail "a C program does not build with pkg-config --cflags --libs nimbet-preview"
fi

# find_package; CMake puts the imported library's folder on the program's run path.
if cmake -S "$consumer" -B "$work/cmake" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
     -DWANTED_VERSION="$version" -DCMAKE_C_FLAGS="$extra_cflags -Wall -Werror" >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  "$work/cmake/host" "$work/doc.md" >"$work/cmake.html" || fail "the find_package program failed"
  cmp -s "$work/tool.html" "$work/cmake.html" || fail "the find_package program's page differs from the tool's"
else
  cat "$work/cmake.log"
  fail "a CMake project does not build with find_package(NimbetPreview)"
fi

rm -rf "$work" "$prefix"
if [ "$failures" -eq 0 ]; then echo "install: all checks passed"; else echo "install: $failures failed"; exit 1; fi
