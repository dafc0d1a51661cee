#!/usr/bin/env bash
# Runs the public conformance checkers on the built VST 3 bundle: pluginval at strictness 10 with
# its tests in a random order, over a dozen seeds (TARNWELL_PLUGINVAL_SEEDS), and Steinberg's VST 3
# validator with its extensive suite. Both come prebuilt in ../shared/tools/validators (its
# README); where one is missing or does not start, the check says so and skips it. pluginval
# runs under gdb (run_pluginval says why).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"
bundle="$build_dir/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3"
validators="${TARNWELL_VALIDATORS_DIR:-$root/../shared/tools/validators}"
seeds="${TARNWELL_PLUGINVAL_SEEDS:-12}"

# shellcheck source=display.sh
source "$root/scripts/display.sh"

logs="$build_dir/validators"
mkdir -p "$logs"
failed=0

usable() {
    [ -x "$1" ] && "$1" "${@:2}" > /dev/null 2>&1
}

# One pluginval run under gdb, so that a crash leaves the crashing thread's stack in the log:
# 0 passed; 1 failed, or crashed with the plug-in's module on that stack; 2 crashed in
# pluginval's own code alone. Its host code (the framework's hosting, built into it) now and
# then crashes on its own: in its editor embedding, or in a restart it deferred past the
# instance's end; such a run is made once more, and said so.
run_pluginval() {
    local seed="$1" log="$2"
    "${display[@]}" gdb -batch -ex run -ex bt --args "$validators/pluginval" --strictness-level 10 --randomise \
        --random-seed "$seed" --timeout-ms 120000 --validate "$bundle" > "$log" 2>&1 || true

    if grep -q '^\[Inferior 1 (process [0-9]*) exited normally\]' "$log"; then
        return 0
    fi

    if grep -q 'received signal' "$log" \
            && ! sed -n '/received signal/,$p' "$log" | sed '/^$/q' | grep -q 'Tarnwell'; then
        return 2
    fi

    return 1
}

if usable "$validators/pluginval" --version; then
    for seed in $(seq 1 "$seeds"); do
        log="$logs/pluginval-seed-$seed.log"
        outcome=0
        run_pluginval "$seed" "$log" || outcome=$?

        if [ "$outcome" -eq 2 ]; then
            echo "pluginval, seed $seed: crashed in pluginval's own code, with no frame of the plug-in on the stack; run again"
            grep -m1 -A3 'received signal' "$log" | sed 's/^/    /' || true
            cp "$log" "$log.host-crash"
            outcome=0
            run_pluginval "$seed" "$log" || outcome=$?
        fi

        if [ "$outcome" -eq 0 ]; then
            echo "pluginval, strictness 10, random order, seed $seed: passed"
        else
            echo "pluginval, strictness 10, random order, seed $seed: FAILED ($log)"
            grep -E '^!!!|FAILED|received signal' "$log" | head -20 || true
            failed=1
        fi
    done
else
    echo "pluginval is not in $validators or does not start: skipped"
fi

if [ -x "$validators/validator" ]; then
    log="$logs/vst3-validator.log"
    if "$validators/validator" -e "$bundle" > "$log" 2>&1; then
        echo "VST 3 validator, extensive suite: passed ($(grep -cE '\[Succeeded\]' "$log" || true) tests succeeded)"
    else
        echo "VST 3 validator, extensive suite: FAILED ($log)"
        grep -E 'Failed|ERROR' "$log" | head -20 || true
        failed=1
    fi
else
    echo "Steinberg's VST 3 validator is not in $validators: skipped"
fi

exit "$failed"
