# Sourced by tools/setup.sh and web.sh: apt-get that waits while another
# install holds the package manager, instead of failing at once.
#
# apt-get waits for dpkg's lock when DPkg::Lock::Timeout says so, but
# `apt-get update` does not wait for the package lists' lock: that one is
# tried again while apt-get says it is held, for as long.
apt_lock_wait=600  # seconds

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

apt_update() {
  local waited=0 log
  log=$(mktemp)
  until $sudo env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" update -qq 2>"$log"; do
    if ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge "$apt_lock_wait" ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for another install to finish: $(grep -m 1 'Could not get lock' "$log")"
    sleep 5
    waited=$((waited + 5))
  done
  cat "$log" >&2  # its warnings, if any
  rm -f "$log"
}

apt_install() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" install -y -qq \
    --no-install-recommends "$@"
}
