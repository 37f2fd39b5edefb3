#!/bin/sh
# Writes the program's master list of map files: the maps TeX Live enables by
# default (its updmap configuration), and the standard PostScript fonts with
# their free outline substitutes.
# usage: make_wynmapfiles.sh OUTPUT
out=$1
mkdir -p "$(dirname "$out")"
{
    echo "% Map files of the program: TeX Live's default maps, taken from its updmap"
    echo "% configuration when the program directory was staged."
    echo "PD download35.map"
    for cfg in $(kpsewhich --all updmap.cfg 2>/dev/null); do
        sed -n 's/^[[:space:]]*\(Map\|MixedMap\)[[:space:]]\+\([^[:space:]]\+\).*/PD \2/p' "$cfg"
    done | sort -u
} > "$out.tmp" && mv "$out.tmp" "$out"

# dvips reads the combined map the program writes: TeX Live's configuration
# with its map file replaced.
config=$(kpsewhich -progname=dvips -format='dvips config' config.ps 2>/dev/null)
if [ -n "$config" ]; then
    confdir="$(dirname "$(dirname "$(dirname "$out")")")/dvips/config"
    mkdir -p "$confdir"
    { sed '/^p[[:space:]]/d' "$config"; echo "p dvips.map"; } > "$confdir/config.ps.tmp" &&
        mv "$confdir/config.ps.tmp" "$confdir/config.ps"
fi
