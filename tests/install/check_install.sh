#!/usr/bin/env bash
# Installs the built tree into a temporary prefix, checks what lands where, then builds the example
# application against the installed library twice, once with find_package and once with pkg-config, and runs
# both against a simulated network camera served by the installed camsim on loopback.
set -euo pipefail
build="$1" src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir="$(cd "$prefix" && ls -d lib*/ | head -1)"
libdir="${libdir%/}"
for f in "$libdir/libkorvel.so" include/korvel/korvel.h include/korvel/Device.h bin/korvelctl bin/camsim \
    lib/udev/rules.d/70-korvel-cameras.rules share/doc/korvel/README.md \
    "$libdir/cmake/korvel/korvelConfig.cmake" "$libdir/cmake/korvel/korvelConfigVersion.cmake" \
    "$libdir/pkgconfig/korvel.pc"; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
soname="$(readelf -d "$prefix/$libdir/libkorvel.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
[ "$soname" = "libkorvel.so.0" ] || { echo "unexpected SONAME '$soname'" >&2; exit 1; }
[ -e "$prefix/$libdir/$soname" ] || { echo "no $soname beside libkorvel.so" >&2; exit 1; }
# No internal header leaks into the installed include directory.
if find "$prefix/include" -type f ! -path '*/korvel/*.h' | grep .; then echo "stray files under include/" >&2; exit 1; fi

# find_package, from a directory outside the source tree.
cmake -S "$src/examples" -B "$tmp/fp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/fp" >/dev/null
# A version outside 0.1 must be refused.
mkdir -p "$tmp/wrong"
cat >"$tmp/wrong/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(wrong LANGUAGES CXX)
find_package(korvel 1.0 REQUIRED)
CM
if cmake -S "$tmp/wrong" -B "$tmp/wrong/b" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
    echo "find_package(korvel 1.0) accepted version 0.1" >&2
    exit 1
fi

# pkg-config, in C++17 to show the headers do not need C++20.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion korvel)" = "$(sed -n 's/^project(korvel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ]
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror "$src/examples/camera_client.cpp" -o "$tmp/client_pc" \
    $(pkg-config --cflags --libs korvel)

# Both programs load the installed library and run against the installed camsim, whose camera they add by
# its loopback address.
address="127.0.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 20))"
"$prefix/bin/camsim" --count 1 --base-ip "$address" >"$tmp/camsim.out" 2>&1 &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null; wait "$camsim_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do grep -q "$address" "$tmp/camsim.out" && break; sleep 0.1; done
for client in "$tmp/fp/camera_client" "$tmp/client_pc"; do
    set +e
    out="$(LD_LIBRARY_PATH="$prefix/$libdir" timeout 60 "$client" "$address" 2>&1)"
    rc=$?
    set -e
    if [ "$rc" -ne 0 ] || ! grep -q "camera .* arrived" <<<"$out" || ! grep -q "firmware" <<<"$out"; then
        echo "$client: exit $rc: $out" >&2
        exit 1
    fi
    loaded="$(LD_LIBRARY_PATH="$prefix/$libdir" ldd "$client")"
    grep -q "$prefix/$libdir/libkorvel.so.0" <<<"$loaded" || { echo "$client did not load the installed library" >&2; exit 1; }
done
echo "install check passed: $prefix"
