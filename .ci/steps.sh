# The pieces of .ci/run: the Debian packages it installs and the runner of its steps. Sourced by
# .ci/run and by tests/ci_script_test.sh, which checks that a failing step fails the run.

# install_packages PACKAGE...: installs the packages that are not installed yet, with
# apt-get update first. Returns non-zero when apt-get fails.
install_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' ok installed$'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "== installing ${missing[*]}"
  apt-get update || return
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" || return
}

# step NAME COMMAND: runs COMMAND in a bash of its own with -e, -u and -o pipefail. Its status
# is that of the first command that fails, in an && list too: under the caller's set -e a failure
# in `a && b && c` other than c's would be passed over. A step that fails ends the run at once
# with its status.
step() {
  local name=$1 command=$2 status=0
  echo "== $name"
  bash -euo pipefail -c "$command" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== FAILED (status $status): $name" >&2
    exit "$status"
  fi
}

# The indented command under the README's line "Build and run every test:", as it is written
# there.
readme_test_command() {
  sed -n '/^Build and run every test:$/,/^    /s/^    //p' "${1:-README.md}"
}

# The indented command under the README's line that begins "Build and start the program", as
# it is written there.
readme_run_command() {
  sed -n '/^Build and start the program/,/^    /s/^    //p' "${1:-README.md}"
}
