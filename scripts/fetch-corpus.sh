#!/usr/bin/env bash
# Builds the real-page corpus for the render check: the HTML manuals that
# Debian ships in a few documentation packages, written by hand or by old
# generators (uppercase tags, FONT, CENTER, unquoted attributes). The pages
# are cached outside the work tree, flat, one file per page; a complete cache
# is reused.
#
# Usage: scripts/fetch-corpus.sh   (prints the corpus folder and page count)
# WEBBREVIX_CORPUS overrides the cache folder.
set -euo pipefail

packages=(xfig-doc lynx-common w3m gnuplot-doc)

corpus=${WEBBREVIX_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/webbrevix-corpus}
marker="$corpus/.complete"

count_pages() { find "$corpus" -maxdepth 1 -type f \( -iname '*.html' -o -iname '*.htm' \) | wc -l; }

# Two runs at once (parallel tests) build the cache once.
mkdir -p "$(dirname "$corpus")"
exec 9>"$corpus.lock"
flock 9

if [ -f "$marker" ]; then
  echo "corpus: $corpus ($(count_pages) pages, cached)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt hands downloads to its unprivileged user when it can; let it write here.
chmod 755 "$work"

download() { (cd "$work" && apt-get download -q "${packages[@]}") >"$work/download.log" 2>&1; }
if ! download; then
  # Missing package lists are the usual cause on a fresh machine.
  echo "apt-get download failed; refreshing the package lists" >&2
  "$(dirname "$0")/apt-update.sh"
  if ! download; then
    cat "$work/download.log" >&2
    exit 1
  fi
fi

mkdir "$work/root"
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done

# Staged beside the cache so the final move is a rename on one file system.
stage=$(mktemp -d "$corpus.partial.XXXXXX")
trap 'rm -rf "$work" "$stage"' EXIT

# Names are the path under usr/share with "/" turned into "__", so every page
# keeps a name that says where it came from and no two collide.
while IFS= read -r -d '' path; do
  rel=${path#"$work/root/usr/share/"}
  name=${rel//\//__}
  name=${name%.gz}
  if [ -e "$stage/$name" ]; then
    echo "duplicate page name, skipped: $rel" >&2
    continue
  fi
  case "$path" in
    *.gz) gzip -dc "$path" >"$stage/$name" ;;
    *) cp "$path" "$stage/$name" ;;
  esac
done < <(find "$work/root" -type f \( -iname '*.html' -o -iname '*.htm' -o -iname '*.html.gz' \) \
  -print0 | sort -z)

for deb in "$work"/*.deb; do
  dpkg-deb -f "$deb" Package Version | paste -sd' '
done >"$stage/.complete"

rm -rf "$corpus"
mv "$stage" "$corpus"
chmod 755 "$corpus"
echo "corpus: $corpus ($(count_pages) pages)"
