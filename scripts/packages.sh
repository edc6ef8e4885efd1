# Sourced by the scripts: installs the Debian packages named, when missing.
# As root it runs apt-get; otherwise it prints the apt-get line and fails.
# Another apt run at the same moment holds the package locks: apt-get waits
# for them up to ten minutes instead of failing at once.
apt_lock_wait=600

# apt-get update waits for nobody's lock by itself, so it is retried while
# the lock is held.
apt_update() {
  local waited=0 output
  until output=$(apt-get -o DPkg::Lock::Timeout=$apt_lock_wait update -qq 2>&1); do
    if [[ $output != *"Could not get lock"* ]] || [ "$waited" -ge "$apt_lock_wait" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$output" ] || printf '%s\n' "$output" >&2
}

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt_update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$apt_lock_wait install -y -qq \
      "${missing[@]}"
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    return 1
  fi
}
