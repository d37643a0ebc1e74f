#!/usr/bin/env bash
# install_packages.sh [LIST...] - installs the Debian packages listed in
# scripts/packages/*.txt (and the dpkg architectures in *.arch) that this
# machine lacks; with LIST names, only scripts/packages/LIST.txt.  As root
# it runs apt-get; otherwise it names what is missing and fails.  Nothing happens when everything is present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=$root/scripts/packages
package_files=("$lists"/*.txt)
arch_files=("$lists"/*.arch)
if [ $# -gt 0 ]; then
  package_files=()
  for name in "$@"; do package_files+=("$lists/$name.txt"); done
  arch_files=()
fi

architectures=$( ( [ ${#arch_files[@]} -eq 0 ] || cat "${arch_files[@]}" 2>/dev/null || true) | sed 's/#.*//' | tr -s ' \n' '\n' | sort -u)
missing_arch=()
for arch in $architectures; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || missing_arch+=("$arch")
done
# A plain name of a package installed for two architectures (the peers'
# libraries for the i386 benchmark) is ambiguous to dpkg -s: then the
# machine's own architecture counts.
native=$(dpkg --print-architecture)
installed() { dpkg -s "$1" >/dev/null 2>&1 || dpkg -s "$1:$native" >/dev/null 2>&1; }
missing=()
for pkg in $(cat "${package_files[@]}" | sed 's/#.*//' | tr -s ' \n' '\n' | sort -u); do
  installed "$pkg" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_arch[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "missing packages: ${missing[*]} ${missing_arch[*]:+(and dpkg architectures ${missing_arch[*]})}" >&2
  echo "run as root, or install them with apt-get" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for arch in "${missing_arch[@]}"; do dpkg --add-architecture "$arch"; done
echo "== installing ${missing[*]}"
# Another apt run may hold the locks: wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=900)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
