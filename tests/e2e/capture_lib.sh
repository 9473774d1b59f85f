# tests/e2e/capture_lib.sh: sourced by the capture tests: checks the tools, makes the fixture show
# in a scratch folder and enters it, and gives run and fail. Usage: . capture_lib.sh PATH_TO_CAPTURE
for tool in ffmpeg ffprobe sox lame convert compare perl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
capture="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/capture_fixture.sh" "$work/show"
cd "$work/show"

# Runs korvan-capture with its messages in $work/log; a failure ends the test with them.
run() {
  "$capture" "$@" 2>"$work/log" || {
    echo "FAIL: korvan-capture $* exited $?:" >&2
    cat "$work/log" >&2
    exit 1
  }
}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
