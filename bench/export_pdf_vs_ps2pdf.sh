#!/bin/sh
# Times the program's PDF export (dvirender --pdf: dvips, then Ghostscript's pdfwrite fed page by
# page, as File > Export > PDF does) against dvips + ps2pdf run by hand on the same 110-page DVI,
# in one run.  Usage: bench/export_pdf_vs_ps2pdf.sh [STAGE_DIR]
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
# A first export outside the timing makes the fonts and file caches warm for both.
"$stage/dvirender" --pdf "$work/warm.pdf" "$work/long.dvi" >/dev/null 2>&1
t0=$(now); "$stage/dvirender" --pdf "$work/q.pdf" "$work/long.dvi" >/dev/null 2>&1
t1=$(now); (cd "$work" && dvips -q -o long.ps long.dvi && ps2pdf long.ps p.pdf) >/dev/null 2>&1
t2=$(now)
qp=$(pdfinfo "$work/q.pdf" | awk '/^Pages:/ { print $2 }')
pp=$(pdfinfo "$work/p.pdf" | awk '/^Pages:/ { print $2 }')
awk -v a="$t0" -v b="$t1" -v c="$t2" -v qp="$qp" -v pp="$pp" 'BEGIN {
  q = b - a; p = c - b;
  printf "PDF export: ours %.2f s (%d pages), dvips + ps2pdf %.2f s (%d pages), ratio %.2f\n",
         q, qp, p, pp, p / q }'
