#!/usr/bin/env bash
# Refreshes the package lists (through sudo when not root), waiting up to ten
# minutes for another apt that holds the lists lock instead of failing.
# Bookworm's apt-get update ignores DPkg::Lock::Timeout for that lock (later
# versions honour it), so it is given and the lock error retried as well.
set -euo pipefail

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
err=$(mktemp)
trap 'rm -f "$err"' EXIT

deadline=$((SECONDS + 600))
said=0
# The lock error is recognised by its text, so apt must not translate it.
until "${sudo_cmd[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout=600 update -qq 2>"$err"; do
  if ! grep -q 'Could not get lock' "$err" || [ "$SECONDS" -ge "$deadline" ]; then
    cat "$err" >&2
    exit 1
  fi
  [ "$said" -eq 1 ] || echo "apt-get update: waiting for another apt to release its lock" >&2
  said=1
  sleep 5
done
cat "$err" >&2
