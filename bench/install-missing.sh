#!/usr/bin/env bash
# install-missing.sh TOOL:PACKAGE...
#
# Installs with apt-get the package of each tool that is missing; TOOL is a command name or an absolute path.
# The benchmark scripts run it before they need ffmpeg, GNU time or perf.
set -euo pipefail

need=()
for pair in "$@"; do
    tool=${pair%%:*}
    package=${pair#*:}
    if [[ $tool == /* ]]; then
        [[ -x $tool ]] || need+=("$package")
    else
        command -v "$tool" >/dev/null 2>&1 || need+=("$package")
    fi
done
if [[ ${#need[@]} -gt 0 ]]; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi
