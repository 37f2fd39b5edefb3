#!/bin/sh
# Times dvirender against dvipng on the same 100+ page LaTeX document at 150 and 300 dpi,
# anti-aliased, PNG files written by both.  Usage: bench/dvirender_vs_dvipng.sh [STAGE_DIR]
set -e
stage=${1:-$(dirname "$0")/../build/quire}
work=$(mktemp -d "${TMPDIR:-/tmp}/quireXXXXXX")
trap 'rm -rf "$work"' EXIT
export QUIRE_CONFIG_HOME="$work/config"
cat > "$work/long.tex" <<'TEX'
\documentclass{article}
\usepackage{amsmath}
\begin{document}
\count1=0
\loop
\section{Part \the\count1}
Text with $\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt\pi}{2}$ and more text to fill the line.
\[ \sum_{k=1}^n k^2 = \frac{n(n+1)(2n+1)}{6} \]
\newpage
\advance\count1 by 1
\ifnum\count1<110 \repeat
\end{document}
TEX
(cd "$work" && latex -interaction=batchmode long.tex >/dev/null)
now() { date +%s.%N; }
# dvipng crops its images to the ink by default; the third run gives it whole letter pages with
# the origin one inch in, the images dvirender writes (default paper).  dvirender compresses
# pages on as many threads as there are cores (at most 4); "1 core" pins both to one.
for dpi in 150 300; do
  t0=$(now); "$stage/dvirender" --dpi $dpi --aa -o "$work/q-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t1=$(now); dvipng -q -D $dpi -o "$work/p-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t2=$(now); dvipng -q -D $dpi -T 8.5in,11in -O 1in,1in -o "$work/f-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t3=$(now); taskset -c 0 "$stage/dvirender" --dpi $dpi --aa -o "$work/q-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t4=$(now)
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v e="$t4" -v dpi=$dpi 'BEGIN {
    q = b - a; p = c - b; f = d - c; s = e - d;
    printf "%d dpi: dvirender %.2f s, dvipng %.2f s, dvipng/dvirender %.2f; ", dpi, q, p, p / q
    printf "dvipng whole pages %.2f s (ratio %.2f); dvirender on 1 core %.2f s (ratio %.2f)\n", f, f / q, s, p / s }'
done
