#!/usr/bin/env bash
# Installs the package made by `make deb` on a fresh Debian 12 (a debootstrap chroot), then as
# a new user opens a project with the desktop's opener under an X server and a JACK server of
# its own, and quits; then purges the package and checks that nothing of it is left.
#   packaging/check-in-chroot.sh [build/deb/vintaro-kalivox_<version>_<arch>.deb]
# Needs root, debootstrap and Debian's package mirror.
set -euo pipefail

deb=$(realpath "${1:-$(ls -t build/deb/*.deb | head -1)}")
root=$(mktemp -d /var/tmp/kalvo-chroot-XXXXXX)
chmod 755 "$root"  # the chroot's / is read by its users too
cleanup() {
  for m in dev/shm dev proc; do umount "$root/$m" 2>/dev/null || true; done
  # Only once nothing of the host is mounted inside.
  if ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /bin/bash -c "$1"; }

echo "== install $(basename "$deb") with what it depends on and recommends"
in_root 'echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
         apt-get update -qq
         DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/*.deb >/dev/null
         DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
           xvfb xauth xdotool man-db >/dev/null
         useradd -m musician'

cat > "$root/tmp/open-check.sh" <<'EOF'
set -u
cd ~
printf 'KalvoProj$1\n\n// Project title\nChroot Song\nStatic\n' > song.kvop
echo "default for the type: $(xdg-mime query default text/x-vnd.KORVAL-VintaroKalivox-Project)"
echo "type of song.kvop: $(xdg-mime query filetype song.kvop)"
jackd -n chroot -d dummy >jack.log 2>&1 & jack=$!
Xvfb :5 -screen 0 1024x768x24 -nolisten tcp >x.log 2>&1 & x=$!
sleep 2
export DISPLAY=:5 JACK_DEFAULT_SERVER=chroot
xdg-open song.kvop >open.log 2>&1 & opener=$!
window=""
for _ in $(seq 60); do
  window=$(xdotool search --name '^song.kvop - Vintaro Kalivox$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.5
done
echo "window: ${window:+$(xdotool getwindowname "$window")}"
echo "ports: $(jack_lsp 2>/dev/null | grep Kalivox | paste -sd,)"
[ -n "$window" ] && xdotool windowfocus --sync "$window" key ctrl+q
wait $opener; echo "opener ended: $?"
echo "exit project keeps the title: $(grep -c 'Chroot Song' ~/.config/KORVAL/VintaroKalivox/Kalvo_ExitProj.kvop)"
echo "desktop files written for the user: $(ls ~/.local/share/applications 2>/dev/null | wc -l)"
kill $x $jack
[ -n "$window" ]
EOF
echo "== as a user: the opener starts the program with the project"
in_root 'man -w kalvo kalvoctl && su musician -c "bash /tmp/open-check.sh"'

echo "== purge"
in_root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vintaro-kalivox >/dev/null
         left=$(ls -d /usr/lib/kalvo /usr/bin/kalvo* /usr/share/applications/korval-* \
                  /usr/share/mime/packages/korval-* /usr/share/doc/vintaro-kalivox 2>/dev/null || true)
         [ -z "$left" ] || { echo "left behind: $left"; exit 1; }
         ! grep -qi kalivox /usr/share/applications/mimeinfo.cache /usr/share/mime/globs2
         echo "nothing left"'
