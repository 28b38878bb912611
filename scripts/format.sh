#!/usr/bin/env bash
# Formats every C++ file of the repository with the repository's
# .clang-format, using Debian 12's clang-format-14 (pinned: another version
# formats some constructs differently).
#
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; fail and list the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format-14 is not installed (apt-get install clang-format-14)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  differ=()
  for file in "${files[@]}"; do
    "$format" --style=file "$file" | cmp -s - "$file" || differ+=("$file")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    echo "These files differ from .clang-format (run scripts/format.sh):"
    printf '  %s\n' "${differ[@]}"
    exit 1
  fi
  echo "clang-format: ${#files[@]} files as formatted"
else
  "$format" --style=file -i "${files[@]}"
fi
