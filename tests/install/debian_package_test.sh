#!/usr/bin/env bash
# Builds the Debian packages of this build with CPack and reads them back: the runtime package
# holds the tool, its manual page and the shared library and depends on the libraries they load;
# the development package holds what building against the library needs, with /usr as its prefix.
# debian_package_test.sh BUILD_DIR OUT_DIR VERSION MANPAGE(0|1)
set -u
build=$1 out=$2 version=$3 manpage=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian's dpkg-dev)"; exit 77; }
done
rm -rf "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; echo "FAIL: cpack"; exit 1; }
arch=$(dpkg --print-architecture)
runtime=$out/nimbet_${version}_$arch.deb dev=$out/nimbet-dev_${version}_$arch.deb
[ -f "$runtime" ] && [ -f "$dev" ] || { ls "$out"; echo "FAIL: expected $runtime and $dev"; exit 1; }

depends=$(dpkg-deb --field "$runtime" Depends)
for library in libdeflate0 libyaml-0-2 libstdc++6 libc6; do
  grep -q "\\b$library\\b" <<<"$depends" || fail "nimbet does not depend on $library: $depends"
done
[ "$(dpkg-deb --field "$dev" Depends)" = "nimbet (= $version)" ] || fail "nimbet-dev does not depend on this nimbet"

files=$(dpkg-deb --contents "$runtime" | awk '{print $6}')
for pattern in '^\./usr/bin/nimbet$' "^\\./usr/lib/(.*/)?libnimbet_preview\\.so\\.$version\$" \
               "^\\./usr/lib/(.*/)?libnimbet_preview\\.so\\.${version%%.*}\$"; do
  grep -qE "$pattern" <<<"$files" || fail "nimbet lacks $pattern"
done
[ "$manpage" = 0 ] || grep -qE '^\./usr/share/man/man1/nimbet\.1' <<<"$files" || fail "nimbet lacks its manual page"
grep -qE '\.h$|\.pc$|\.cmake$|libnimbet_preview\.so$' <<<"$files" && fail "nimbet holds development files"

dev_files=$(dpkg-deb --contents "$dev" | awk '{print $6}')
for pattern in '^\./usr/include/nimbet/preview/nimbet_preview\.h$' 'pkgconfig/nimbet-preview\.pc$' \
               'cmake/NimbetPreview/NimbetPreviewConfig\.cmake$' 'libnimbet_preview\.so$'; do
  grep -qE "$pattern" <<<"$dev_files" || fail "nimbet-dev lacks $pattern"
done
mkdir -p "$out/dev" && dpkg-deb --extract "$dev" "$out/dev"
grep -qx 'prefix=/usr' "$out"/dev/usr/lib/*pkgconfig/nimbet-preview.pc "$out"/dev/usr/lib/*/pkgconfig/nimbet-preview.pc 2>/dev/null ||
  fail "the packaged pkg-config file does not name /usr"

rm -rf "$out" "$out.log"
if [ "$failures" -eq 0 ]; then echo "debian package: all checks passed"; else echo "debian package: $failures failed"; exit 1; fi
