# shellcheck shell=bash disable=SC2034
# bench-common.sh: sourced by the benchmark scripts after they set ROOT (the source tree) and BUILD (the build
# folder). Gives the steps they share: the tools installed, the 1080p files made, the targets built.

DATA=$BUILD/bench-data

# install_missing TOOL:PACKAGE...: installs with apt-get the package of each tool that is missing; TOOL is a command
# name or an absolute path.
install_missing() {
    local need=() pair tool
    for pair in "$@"; do
        tool=${pair%%:*}
        if [[ $tool == /* ]]; then
            [[ -x $tool ]] || need+=("${pair#*:}")
        else
            command -v "$tool" >/dev/null 2>&1 || need+=("${pair#*:}")
        fi
    done
    if [[ ${#need[@]} -gt 0 ]]; then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        $sudo apt-get update
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
    fi
}

# make_1080p_files: big.ts and small.ts (make-ts-1080p.sh, cached in DATA); sets BIG, SMALL and their sizes.
make_1080p_files() {
    bash "$ROOT/bench/make-ts-1080p.sh" "$DATA"
    BIG=$DATA/big.ts
    SMALL=$DATA/small.ts
    BIG_BYTES=$(stat -c %s "$BIG")
    SMALL_BYTES=$(stat -c %s "$SMALL")
}

# build_targets TARGET...: builds them in BUILD, configuring the dev preset first when BUILD is its folder.
build_targets() {
    if [[ $BUILD == "$ROOT/build/dev" ]]; then
        [[ -f $BUILD/CMakeCache.txt ]] || cmake --preset dev >/dev/null
        cmake --build --preset dev --target "$@"
    else
        cmake --build "$BUILD" --target "$@"
    fi
}
