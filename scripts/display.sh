# Sourced by the scripts that run editor tests: "${display[@]}" runs a command on the current
# display, or on a virtual one when there is none (CI).
display=()
if [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1920x1200x24")
fi
