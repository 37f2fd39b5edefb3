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
    printf "dvipng whole pages %.2f s (ratio %.2f); dvirender on 1 core %.2f s ", f, f / q, s
    printf "(ratio %.2f, whole pages %.2f)\n", p / s, f / s }'
done

# Opening (and indexing) a 10,000-page DVI file, and the peak memory with every page of a
# 1,000-page file decoded (pages stay decoded once drawn; the small 30 dpi images add little,
# the one-page run shows what the program needs without them).
cat > "$work/many.tex" <<'TEX'
\count1=0
\def\para{Plain text on a page of many, with $x^2+y^2=z^2$ and $\sum_{k=1}^n k$ in it,
repeated to give each page a realistic number of characters to decode and to draw. }
\loop \para\para\para\para\endgraf $$\int_0^1 f(x)\,dx$$ \para\para\vfill\eject
\advance\count1 by 1 \ifnum\count1<\pages \repeat
\bye
TEX
for n in 10000 1000; do
  (cd "$work" && tex -interaction=batchmode "\\def\\pages{$n}\\input many" >/dev/null && mv many.dvi many$n.dvi)
done
"$stage/dvirender" --bench --dpi 30 --mono --pages 1-1 -o "$work/m-%d.png" "$work/many10000.dvi" |
  awk '{ printf "10,000-page DVI: open and index %s ms (dvirender --bench)\n", $5 }'
one=$(/usr/bin/time -f %M "$stage/dvirender" --dpi 30 --mono --pages 1-1 -o "$work/m-%d.png" \
        "$work/many1000.dvi" 2>&1 >/dev/null | tail -1)
all=$(/usr/bin/time -f %M "$stage/dvirender" --dpi 30 --mono -o "$work/m-%d.png" \
        "$work/many1000.dvi" 2>&1 >/dev/null | tail -1)
echo "1,000-page DVI: peak memory $((all / 1024)) MB with all pages decoded, $((one / 1024)) MB with one page"
