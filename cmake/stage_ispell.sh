#!/bin/sh
# Links the system's spelling program and its hashed dictionaries into the program directory:
#   <stage>/ispell/ispell                    the program
#   <stage>/texmf/ispell/<name>.hash         each dictionary
#   <stage>/texmf/ispell/<name>.hash-type    when the dictionary's affix file knows Latin-1
set -eu
stage=$1
program=$(command -v ispell || true)
mkdir -p "$stage/ispell" "$stage/texmf/ispell"
if [ -z "$program" ]; then
    echo "ispell not found; the spell checker will report that it cannot start" >&2
    exit 0
fi
ln -sfn "$program" "$stage/ispell/ispell"
for hash in /usr/lib/ispell/*.hash; do
    [ -e "$hash" ] || continue
    name=$(basename "$hash" .hash)
    [ "$name" = default ] && continue
    ln -sfn "$(readlink -f "$hash")" "$stage/texmf/ispell/$name.hash"
    aff=/usr/lib/ispell/$name.aff
    if [ -e "$aff" ] && grep -q '^[a-z]*stringtype "latin1"' "$aff"; then
        : > "$stage/texmf/ispell/$name.hash-type"
    else
        rm -f "$stage/texmf/ispell/$name.hash-type"
    fi
done
