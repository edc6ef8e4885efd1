# Sourced by the scripts: the Debian packages they need, and ensure_packages,
# which installs the packages named when they are missing. As root it runs
# apt-get, with its output in a log and one line of progress on the terminal;
# otherwise it prints the apt-get line to run as root and fails.

# What building Vorrand needs; the README's install section names the same.
build_packages=(cmake g++ make libncurses-dev)
# What scripts/demo needs: the build, and python3, which writes the samples.
demo_packages=("${build_packages[@]}" python3)

# Another apt run at the same moment holds the package locks: apt-get waits
# for them up to ten minutes instead of failing at once.
apt_lock_wait=600

# apt-get update waits for nobody's lock by itself, so it is retried while
# the lock is held.
apt_update() {
  local waited=0 output
  until output=$(apt-get -o DPkg::Lock::Timeout=$apt_lock_wait update -qq 2>&1); do
    if [[ $output != *"Could not get lock"* ]] || [ "$waited" -ge "$apt_lock_wait" ]; then
      printf '%s\n' "$output"
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$output" ] || printf '%s\n' "$output"
}

ensure_packages() {
  local missing=() package log
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them as root with:"
    echo "  apt-get install ${missing[*]}"
    return 1
  fi
  log=$(mktemp "${TMPDIR:-/tmp}/vorrand-apt-XXXXXX.log")
  printf 'Installing %s (log: %s) ... ' "${missing[*]}" "$log"
  if {
    apt_update &&
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$apt_lock_wait install -y \
        --no-install-recommends "${missing[@]}"
  } </dev/null >"$log" 2>&1; then
    echo done
  else
    echo failed
    tail -n 20 "$log" >&2
    echo "The whole apt-get output is in $log." >&2
    return 1
  fi
}
