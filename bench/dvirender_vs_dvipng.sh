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
for dpi in 150 300; do
  t0=$(now); "$stage/dvirender" --dpi $dpi --aa -o "$work/q-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t1=$(now); dvipng -q -D $dpi -o "$work/p-%d.png" "$work/long.dvi" >/dev/null 2>&1
  t2=$(now)
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v d=$dpi 'BEGIN {
    q = b - a; p = c - b;
    printf "%d dpi: dvirender %.2f s, dvipng %.2f s, dvipng/dvirender %.2f\n", d, q, p, p / q }'
done
