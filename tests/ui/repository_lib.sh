# A TeX Live package repository for GUI tests, built and signed here and served on the
# loopback address: source after gui_lib.sh.
#   repo_package NAME "DEPENDS" FILE=CONTENT...   adds a package (files below RELOC/)
#   serve_repository                              writes, signs and serves it; sets
#                                                 QUIRE_PACKAGE_REPOSITORY and QUIRE_TRUSTED_KEYS
REPO="$WORK/www/tlnet"
REPO_DB=""
mkdir -p "$REPO/archive" "$REPO/tlpkg"

repo_package() {
    local name=$1 depends=$2 src="$WORK/repo-src/$1" file path content d
    shift 2
    rm -rf "$src"
    mkdir -p "$src/tlpkg/tlpobj"
    echo "name $name" > "$src/tlpkg/tlpobj/$name.tlpobj"
    local runfiles=""
    for file in "$@"; do
        path=${file%%=*}
        content=${file#*=}
        mkdir -p "$(dirname "$src/RELOC/$path")"
        printf '%s\n' "$content" > "$src/RELOC/$path"
        runfiles+=" RELOC/$path"$'\n'
    done
    (cd "$src" && tar -cJf "$REPO/archive/$name.tar.xz" RELOC tlpkg) || fail "tar failed"
    REPO_DB+="name $name"$'\n'"category Package"$'\n'"revision 100"$'\n'
    REPO_DB+="shortdesc The $name package"$'\n'
    for d in $depends; do REPO_DB+="depend $d"$'\n'; done
    REPO_DB+="containersize $(stat -c %s "$REPO/archive/$name.tar.xz")"$'\n'
    REPO_DB+="containerchecksum $(sha512sum "$REPO/archive/$name.tar.xz" | cut -d' ' -f1)"$'\n'
    REPO_DB+="relocated 1"$'\n'"runfiles size=1"$'\n'"$runfiles"$'\n'
}

serve_repository() {
    local gnupg="$WORK/gnupg" port
    {
        printf 'name 00texlive.config\ncategory ConfigFile\nrevision \n'
        printf 'depend container_format/xz\ndepend release/2022\n\n'
        printf '%s' "$REPO_DB"
    } > "$REPO/tlpkg/texlive.tlpdb"
    (cd "$REPO/tlpkg" && xz -kf texlive.tlpdb && sha512sum texlive.tlpdb > texlive.tlpdb.sha512)
    mkdir -p "$gnupg" && chmod 700 "$gnupg"
    local g=(gpg --homedir "$gnupg" --batch --pinentry-mode loopback --passphrase '')
    "${g[@]}" --quick-gen-key 'Test Repository <repo@example.org>' ed25519 sign never \
        >/dev/null 2>&1 || fail "no key"
    "${g[@]}" --output "$WORK/repo-key.gpg" --export repo@example.org >/dev/null 2>&1
    "${g[@]}" --yes --local-user repo@example.org --detach-sign --armor \
        -o "$REPO/tlpkg/texlive.tlpdb.sha512.asc" "$REPO/tlpkg/texlive.tlpdb.sha512" \
        >/dev/null 2>&1 || fail "no signature"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # The server's request log is $WORK/http.log.
    python3 -m http.server --bind 127.0.0.1 --directory "$WORK/www" "$port" >"$WORK/http.log" 2>&1 &
    PIDS+=($!)
    local deadline=$((SECONDS + 20))
    until python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1])' \
        "http://127.0.0.1:$port/tlnet/tlpkg/texlive.tlpdb.sha512" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the repository server did not start"
        sleep 0.2
    done
    export QUIRE_PACKAGE_REPOSITORY="http://127.0.0.1:$port/tlnet"
    export QUIRE_TRUSTED_KEYS="$WORK/repo-key.gpg"
}
