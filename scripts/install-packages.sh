#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet; idempotent: it asks
# apt only for what is missing, and refreshes the package lists only then. Shared by setup.sh
# (building and running) and setup-test.sh (what only the test command needs).
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# After every install, man-db re-indexes each folder of manual pages that gained a page, and a
# folder of many thousands of pages takes it minutes of system time: on a fresh Debian 12 machine
# here, 110 to 210 s after installing ccache alone, longer than building the plug-in. man-db's
# daily job (man-db.timer, or cron.daily without systemd) indexes the new pages anyway, so this
# install pauses the per-install update and gives the setting back as it found it.
man_db_flag=/var/lib/man-db/auto-update
if [ -e "$man_db_flag" ]; then
    trap '"${sudo_cmd[@]}" touch "$man_db_flag"' EXIT
    "${sudo_cmd[@]}" rm -f "$man_db_flag"
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
