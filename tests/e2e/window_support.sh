# shellcheck shell=bash
# Sourced by the tests that drive a real program window under Xvfb: xdotool finds the
# window and types into it, ImageMagick's import captures it. Every wait is for a state (a
# viewable window, a matching capture, the program's end), bounded so that a broken program
# fails the test instead of hanging it.

# Ends the calling test before it starts anything: with status 77 (skipped) when Xvfb itself
# is not installed, with status 1 when one of the other tools it names ("$@") is missing.
require_window_tools() {
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is not installed (scripts/install-deps --test installs it): skipped"
        exit 77
    fi
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps --test"; exit 1; }
    done
}

# Runs "$@" with DISPLAY set to an X server of its own (Xvfb, 1024 x 768 in true colour).
# Xvfb picks a free display number itself (-displayfd) and says it when it accepts
# connections, so runs side by side (this suite's, another checkout's) cannot take the same
# display, as they can with xvfb-run -a. The server does not reset when its last client goes
# (an xdotool search that ran before the program connected): it would refuse the connection
# of a program that starts meanwhile ("cannot open a display"); so the keyboard's state
# (the lock keys) also carries over from one window to the next. Gives back the status of
# "$@".
run_in_xvfb() {
    local dir xvfb number= deadline=$((SECONDS + 60)) status=0
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb=$!
    while [[ -z "$number" ]] && kill -0 "$xvfb" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.05
        number=$(cat "$dir/display")
    done
    if [[ -z "$number" ]]; then
        echo "Xvfb did not start:"
        cat "$dir/xvfb.log"
        kill "$xvfb" 2>/dev/null || true
        rm -rf "$dir"
        return 1
    fi
    DISPLAY=:$number "$@" || status=$?
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$dir"
    return "$status"
}

# Prints the id of the first viewable window whose name matches $1. A window that exists
# but is not yet mapped cannot be captured, so search waits for a viewable one.
find_window() {
    local name=$1 deadline=$((SECONDS + 60)) found=
    while ((SECONDS < deadline)); do
        found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1) || true
        [[ -n "$found" ]] && { echo "$found"; return 0; }
        sleep 0.05
    done
    return 1
}

# Starts the program $3... in the background with its output in the file $2, and waits for
# its window, named $1: sets pid and window. Whatever ends the script then ends the program
# (continued first, should the test have stopped it). No window: says so, shows the
# output, and ends the script.
start_window_program() {
    local name=$1 log=$2
    shift 2
    "$@" >"$log" 2>&1 &
    pid=$!
    trap 'kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true' EXIT
    window=$(find_window "$name") || { echo "no window appeared"; cat "$log"; exit 1; }
}

# Waits until window $1, captured into $2, equals the picture $3 within $4 differing
# pixels (default 0). A capture can fail while the X server is still mapping or redrawing
# the window ("Resource temporarily unavailable"): it is tried again. On a mismatch the
# last capture is copied to OUT/NAME-ACTUAL.png (OUT is $5) beside the expected picture.
window_matches() {
    local window=$1 capture=$2 expected=$3 allowed=${4:-0} out=$5
    local name deadline=$((SECONDS + 60)) differing="no capture"
    name=$(basename "$expected" .png)
    while ((SECONDS < deadline)); do
        if import -window "$window" "$capture" 2>/dev/null; then
            differing=$(compare -metric AE "$capture" "$expected" null: 2>&1 || true)
            [[ "$differing" =~ ^[0-9]+$ ]] && ((differing <= allowed)) && return 0
        fi
        sleep 0.1
    done
    [[ -f "$capture" ]] && cp "$capture" "$out/$name-ACTUAL.png"
    cp "$expected" "$out/$name.png" 2>/dev/null || true
    echo "window differs from $name: $differing; see $out/$name-ACTUAL.png"
    return 1
}

# Types key $2 (down and up) into window $1.
type_key() {
    xdotool key --window "$1" "$2"
}

# Types the key that ends the program: its key-down only. The program closes its window on
# the key-down, so a key-up would go to a window that no longer exists (X error BadWindow).
# Whether the key did its job is judged by the program's exit status, not by xdotool's.
type_last_key() {
    xdotool keydown --window "$1" "$2" 2>/dev/null || true
}

# Waits for the program started by start_window_program to end, and ends the script unless
# its status is $2 (the program is called $1 in the message, which shows the output in $3).
expect_exit_status() {
    local name=$1 wanted=$2 log=$3
    wait_for_exit "$pid"
    [[ $exit_status == "$wanted" ]] ||
        { echo "$name ended with status $exit_status, not $wanted"; cat "$log"; exit 1; }
}

# Makes the folders $1/headless and $1/window, each with copies of the files $2...
make_run_folders() {
    local work=$1 run
    shift
    for run in headless window; do
        mkdir -p "$work/$run"
        cp "$@" "$work/$run/"
    done
}

# Waits for process $1, a child of the calling shell, to end and sets exit_status to its
# status, or to "still running" after a minute (the process is then stopped).
wait_for_exit() {
    local pid=$1 deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        exit_status="still running"
        return 0
    fi
    exit_status=0 # read by the caller
    wait "$pid" || exit_status=$?
}
