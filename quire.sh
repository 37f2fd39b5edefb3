#!/usr/bin/env bash
# Set-up, build, start and test Quire on Debian 12.
#   ./quire.sh run [files...]   install what is missing, build, start quirev6
#   ./quire.sh test             install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libfreetype-dev libkpathsea-dev libcurl4-openssl-dev libzip-dev libssl-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  texlive-binaries texlive-latex-base texlive-latex-recommended texlive-fonts-recommended
  cm-super-minimal cm-super biber texlive-bibtex-extra texlive-pictures
  texlive-lang-german texlive-lang-french texlive-lang-spanish
  ghostscript ispell iamerican ibritish ingerman ifrench fonts-dejavu-core dvipng libpng-dev libdeflate-dev libgraphicsmagick1-dev libfontconfig-dev fonts-liberation
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick xdg-utils poppler-utils gpgv gnupg xz-utils python3 openssl
  libcups2-dev cups-daemon cups-core-drivers cups-filters cups-client cups-ipp-utils xclip
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
}

case "${1:-}" in
  run)
    shift
    install_missing
    build
    exec build/quire/quirev6 "$@"
    ;;
  test)
    install_missing
    build
    status=0
    ctest --test-dir build -L core --output-on-failure -j2 || status=1
    ctest --test-dir build -L integration --output-on-failure || status=1
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build -L gui --output-on-failure || status=1
    # The core tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON \
          -DQUIRE_BUILD_GUI=OFF >/dev/null
    cmake --build build-sanitize
    ctest --test-dir build-sanitize -L core --output-on-failure -j2 || status=1
    # The font readers, the DVI document, the package database reader and the package
    # description scanner under the coverage-guided fuzzer for a bounded time each, from
    # their corpora.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
          -DQUIRE_BUILD_GUI=OFF -DQUIRE_FUZZ=ON >/dev/null
    cmake --build build-fuzz --target font_reader_fuzzer dvi_fuzzer eps_fuzzer postscript_fuzzer \
        tlpdb_fuzzer tpm_fuzzer
    scratch=$(mktemp -d)
    build-fuzz/tests/preview/font_reader_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 "$scratch" tests/data/preview/fuzz_corpus || status=1
    rm -rf "$scratch"
    scratch=$(mktemp -d)
    # A damaged font size can ask for glyphs thousands of pixels high: drawn in under a second
    # by the program, but for up to a minute by this instrumented, unoptimised build.
    # Only a unit slower than that counts as a hang.
    build-fuzz/tests/preview/dvi_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" -timeout=90 \
        -print_final_stats=1 "$scratch" tests/data/preview/dvi_corpus || status=1
    rm -rf "$scratch"
    scratch=$(mktemp -d)
    build-fuzz/tests/preview/postscript_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" \
        -timeout=10 -print_final_stats=1 "$scratch" tests/data/preview/ps_corpus || status=1
    rm -rf "$scratch"
    scratch=$(mktemp -d)
    build-fuzz/tests/specials/eps_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 "$scratch" tests/data/specials/eps_corpus || status=1
    rm -rf "$scratch"
    scratch=$(mktemp -d)
    build-fuzz/tests/packages/tlpdb_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 "$scratch" tests/data/packages/tlpdb_corpus || status=1
    rm -rf "$scratch"
    scratch=$(mktemp -d)
    build-fuzz/tests/packages/tpm_fuzzer -max_total_time="${QUIRE_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 "$scratch" tests/data/packages/tpm_corpus || status=1
    rm -rf "$scratch"
    [ $status -eq 0 ] && echo "All tests passed." || echo "Some tests FAILED."
    exit $status
    ;;
  publish-update)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 publish-update OUTDIR [publish-update options]" >&2; exit 2; }
    out=$1
    shift
    install_missing
    build
    exec build/publish-update "$@" build/quire "$out"
    ;;
  *)
    echo "usage: $0 run [files...] | test | publish-update OUTDIR [options]" >&2
    exit 2
    ;;
esac
