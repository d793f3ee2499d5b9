#!/usr/bin/env bash
# Checks that the records the scene commands share with the renderer exist
# once in the built libraries:
#   - every symbol that names one of them names it as marlith::<Name>, so no
#     second type of that name hides in another namespace or class;
#   - the comparison of each record is defined once, out of line (a strong
#     symbol in one object file, no inline copy anywhere), so no second
#     definition of the record with its own comparison was compiled in;
#   - each record occurs at all, so that a rename does not leave the check
#     looking at nothing (an enumeration has no symbols of its own and
#     occurs only where a function takes one).
# A second definition in the same namespace is caught by the compiler in
# tests/scene/OneDefinitionTest.cpp, which includes both sides' headers.
#
#   tools/check_one_definition.sh <library or object file>...
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <library or object file>..." >&2
    exit 2
fi
NM="${NM:-nm}"

# Records with an out-of-line comparison, then enumerations.
records=(TZRL_BitmapProperties TZRL_SetParametersStatus TZRL_LightsArray TZRL_ModifiersArray
         TZRL_RendertargettextureData)
enums=(TZRL_MultiheadVisibility TQuovantaObjectLayoutType TZRLTexCalcOp TZRL_SurfaceFontType)

symbols="$(mktemp)"
trap 'rm -f "$symbols"' EXIT
for f in "$@"; do
    if [ ! -f "$f" ]; then
        echo "check_one_definition: no such file: $f" >&2
        exit 2
    fi
    # -A puts the file (and the archive member) before every line.
    "$NM" -C -A "$f" >>"$symbols"
done

failures=0
fail() {
    echo "check_one_definition: $*" >&2
    failures=$((failures + 1))
}

for name in "${records[@]}" "${enums[@]}"; do
    if ! grep -qP "\b${name}\b" "$symbols"; then
        case " ${records[*]} " in
        *" $name "*) fail "$name occurs in no symbol of the given files" ;;
        esac
        continue
    fi
    # Any mention not written marlith::<Name> (constructors and destructors
    # of the record itself aside) is a second type of the same name.
    stray="$(grep -oP "[^ ]*(?<!marlith::)(?<!marlith::${name}::)(?<!marlith::${name}::~)\b${name}\b" "$symbols" |
             sort -u | head -5 || true)"
    if [ -n "$stray" ]; then
        fail "$name is also declared outside marlith:: as: $stray"
    fi
done

for name in "${records[@]}"; do
    pattern=" marlith::${name}::operator==\(marlith::${name} const&\) const$"
    strong="$(grep -P " T${pattern}" "$symbols" | cut -d' ' -f1 | sed 's/:[0-9a-f]*$//' | sort -u || true)"
    weak="$(grep -P " [WwVv]${pattern}" "$symbols" | cut -d' ' -f1 | sed 's/:[0-9a-f]*$//' | sort -u || true)"
    count="$(printf '%s' "$strong" | grep -c . || true)"
    if [ "$count" -ne 1 ]; then
        fail "$name: its comparison is defined in $count object files (want 1): ${strong//$'\n'/ }"
    fi
    if [ -n "$weak" ]; then
        fail "$name: an inline comparison is compiled in: ${weak//$'\n'/ }"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "check_one_definition: ${#records[@]} records and ${#enums[@]} enumerations are defined once"
