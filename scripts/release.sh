#!/usr/bin/env bash
# Builds the release from the last commit, in a clean tree of its own
# (build/release-tree, made afresh from `git archive HEAD`, so that nothing
# uncommitted and no earlier build goes into it), and writes into dist/:
#   talvorn-VERSION.img         the 1.44 MB driver floppy (scripts/make-floppy.sh)
#   driverdisk_VERSION_ARCH.deb the Debian package, the disk included
#   SHA256SUMS                  their checksums, for sha256sum -c
# VERSION is CMake's project version (scripts/version.sh), which CHANGELOG.md's
# newest entry must name. Every time in the outputs comes from the last
# commit (SOURCE_DATE_EPOCH) or is fixed (the floppy's files), and the tree's
# path is always the same, so two runs give the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }

scripts/setup.sh release
version=$(scripts/version.sh)
newest=$(sed -n 's/^## \[\([^]]*\)\].*/\1/p' CHANGELOG.md | head -n 1)
if [ "$newest" != "$version" ]; then
  echo "$0: CHANGELOG.md's newest entry is [$newest], the project version $version" >&2
  exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: note: uncommitted changes are not in the release (it is built from HEAD)"
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse --short HEAD)

tree=$root/build/release-tree
src=$tree/src
rm -rf -- "$tree"
mkdir -p "$src"
git archive --format=tar HEAD | tar -x -C "$src"

echo "== The DOS programs (dos preset), from $commit"
(cd "$src" && cmake --preset dos >/dev/null && cmake --build --preset dos -j6 >/dev/null)
echo "== The host programs and the package (release preset)"
(cd "$src" && cmake --preset release >/dev/null && cmake --build --preset release -j6 >/dev/null)
(cd "$src/build/release" && cpack -G DEB -B "$tree/package" >/dev/null)

dist=$root/dist
mkdir -p "$dist"
image=talvorn-$version.img
"$src/scripts/make-floppy.sh" "$dist/$image" "$src/build/dos/bin" >/dev/null
cmp -s "$dist/$image" "$src/build/release/disk/talvorn.img" || {
  echo "$0: the package's disk is not the release's image" >&2
  exit 1
}
deb=$(cd "$tree/package" && ls -- *.deb)
cp -- "$tree/package/$deb" "$dist/$deb"
(cd "$dist" && sha256sum -- "$image" "$deb" >SHA256SUMS)
echo "== The release $version, from $commit, in dist/"
(cd "$dist" && cat SHA256SUMS)
