#!/usr/bin/env bash
# Compares the dynamic symbols libkorvel.so defines with the list kept in the tree. An export that appears or
# disappears by accident fails here; after a deliberate change to the public API, run
#   tests/install/check_exported_symbols.sh build/korvel/libkorvel.so tests/install/exported-symbols.txt --update
set -euo pipefail
lib="$1" list="$2"
actual="$(nm -D --defined-only --extern-only "$lib" | awk '{print $3}' | c++filt | LC_ALL=C sort -u)"
if [ "${3:-}" = "--update" ]; then
    printf '%s\n' "$actual" >"$list"
    echo "updated $list ($(wc -l <"$list") symbols)"
    exit 0
fi
if ! diff -u "$list" <(printf '%s\n' "$actual"); then
    echo "libkorvel.so exports differ from $list ('+' exported now but not listed, '-' listed but gone)" >&2
    exit 1
fi
echo "exports match: $(wc -l <"$list") symbols"
