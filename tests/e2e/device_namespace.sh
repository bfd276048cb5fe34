#!/usr/bin/env bash
# Runs a command in a private mount namespace whose /dev holds only what a
# desktop application needs (null, zero, full, random, urandom, tty, pts,
# ptmx, shm, fd) plus the given pseudo-terminals under serial device names,
# so the application's own port search finds an emulated programmer there
# and tries no real serial port of the machine. Its /run/lock is an empty
# folder of its own, so the port lock files it writes neither meet the
# machine's nor another run's, and go with the namespace.
#
#   device_namespace.sh [NAME=PTY]... -- command [argument...]
#       e.g. ttyUSB0=/dev/pts/3 (COM33); the command's exit code is ours.
#   device_namespace.sh --check
#       exits 0 when such a namespace can be made here, else prints why and exits 1.
#
# As root it uses `unshare -m`; otherwise `unshare -rm` (a user namespace in
# which the caller is root), which needs unprivileged user namespaces.
set -euo pipefail
# A step of its own that fails says so: its exit code alone would pass for
# the program's.
trap 'echo "device_namespace: line $LINENO failed with code $?: $BASH_COMMAND" >&2' ERR

die() { echo "device_namespace: $*" >&2; exit 125; }

unshare_command() {
  if [ "$(id -u)" -eq 0 ]; then
    echo "unshare --mount --propagation private"
  else
    echo "unshare --map-root-user --mount --propagation private"
  fi
}

# Why no namespace can be made, in one short line that names the cause.
why_no_namespace() {
  local output=$1 reason cause
  reason=$(printf '%s\n' "$output" | sed -n 's/^unshare: //p' | tail -n 1)
  reason=${reason:-$(printf '%s\n' "$output" | tail -n 1)}
  reason=${reason#unshare failed: }
  if ! mountpoint -q / 2> /dev/null; then
    echo "no private mount namespace in a chroot (/ is not a mount point)"
    return
  fi
  if [ "$(id -u)" -eq 0 ]; then
    cause="root may not make mount namespaces here (a container?): ${reason:-no reason given}"
  elif [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2> /dev/null)" = 0 ]; then
    cause="this user may not make user namespaces (kernel.unprivileged_userns_clone is 0)"
  elif [ "$(cat /proc/sys/user/max_user_namespaces 2> /dev/null)" = 0 ]; then
    cause="this user may not make user namespaces (user.max_user_namespaces is 0)"
  else
    cause="this user may not make user namespaces: ${reason:-no reason given}"
  fi
  echo "no private mount namespace: $cause"
}

if [ "${1:-}" = "--check" ]; then
  command -v unshare > /dev/null || { echo "unshare (util-linux) is not installed"; exit 1; }
  # shellcheck disable=SC2046
  if ! output=$($(unshare_command) -- sh -c 'mount -t tmpfs zarmek-check /mnt 2>&1 || mount -t tmpfs zarmek-check /tmp 2>&1' 2>&1); then
    why_no_namespace "$output"
    exit 1
  fi
  exit 0
fi

if [ "${ZARMEK_DEVICE_NAMESPACE:-}" != "inside" ]; then
  # shellcheck disable=SC2046
  exec env ZARMEK_DEVICE_NAMESPACE=inside $(unshare_command) -- "$0" "$@"
fi
unset ZARMEK_DEVICE_NAMESPACE

devices=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    tty*=/dev/pts/[0-9]* | rfcomm*=/dev/pts/[0-9]*)
      [ -c "${1#*=}" ] || die "no such terminal: ${1#*=}"
      devices+=("$1") ;;
    *) die "not NAME=/dev/pts/N: $1" ;;
  esac
  shift
done
[ "${1:-}" = "--" ] || die "missing -- before the command"
shift
[ $# -gt 0 ] || die "no command"

# The machine's /dev stays reachable under $old while the new one is filled.
old=$(mktemp -d "${TMPDIR:-/tmp}/zarmek-olddev.XXXXXX")
mount --rbind /dev "$old"
mount -t tmpfs -o mode=755,size=64k zarmek-dev /dev
for node in null zero full random urandom tty; do
  : > "/dev/$node"
  mount --bind "$old/$node" "/dev/$node"
done
mkdir /dev/pts /dev/shm
mount --rbind "$old/pts" /dev/pts
mount -t tmpfs -o mode=1777,size=16m zarmek-shm /dev/shm
ln -s pts/ptmx /dev/ptmx
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
for device in "${devices[@]}"; do
  name=${device%%=*}
  pty=${device#*=}
  : > "/dev/$name"
  mount --bind "$old/${pty#/dev/}" "/dev/$name"
done
umount -l "$old"
rmdir "$old"
# Where the machine has no /run/lock, the application goes without lock files.
if [ -d /run/lock ]; then
  mount -t tmpfs -o mode=1777,size=1m zarmek-lock /run/lock
fi

exec "$@"
