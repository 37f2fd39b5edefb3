#!/bin/sh
# Links the system's spelling program and its hashed dictionaries into the program directory:
#   <stage>/ispell/ispell                    the program
#   <stage>/texmf/ispell/<name>.hash         each dictionary
#   <stage>/texmf/ispell/<name>.hash-type    the string type ("-T") the dictionary needs for
#                                            UTF-8 or Latin-1 words (empty: latin1), when its
#                                            default type does not read them
set -eu
stage=$1
program=$(command -v ispell || true)
mkdir -p "$stage/ispell" "$stage/texmf/ispell"
if [ -z "$program" ]; then
    echo "ispell not found; the spell checker will report that it cannot start" >&2
    exit 0
fi
ln -sfn "$program" "$stage/ispell/ispell"
high=$(printf '[\200-\377]')
for hash in /usr/lib/ispell/*.hash; do
    [ -e "$hash" ] || continue
    name=$(basename "$hash" .hash)
    [ "$name" = default ] && continue
    target=$(readlink -f "$hash")
    ln -sfn "$target" "$stage/texmf/ispell/$name.hash"
    # The affix file of the name, else of the dictionary the name stands for.
    aff=/usr/lib/ispell/$name.aff
    [ -e "$aff" ] || aff=/usr/lib/ispell/$(basename "$target" .hash).aff
    marker="$stage/texmf/ispell/$name.hash-type"
    rm -f "$marker"
    [ -e "$aff" ] || continue
    if grep -q '^defstringtype[[:space:]]*"utf8"' "$aff"; then
        :   # reads UTF-8 as it is
    elif grep -q '^altstringtype[[:space:]]*"utf8"' "$aff"; then
        echo utf8 > "$marker"
    elif LC_ALL=C grep -q "^stringchar[[:space:]]*$high" "$aff"; then
        :   # its own letters are UTF-8
    elif grep -q '^altstringtype[[:space:]]*"latin1"' "$aff"; then
        : > "$marker"
    fi
done
