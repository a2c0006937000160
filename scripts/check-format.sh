#!/usr/bin/env bash
# Fails, naming each file, when a tracked C++ file is not formatted as the .clang-format files
# say. The style files are written for clang-format 14; another version may format differently.
# To format everything: scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format
command -v clang-format-14 >/dev/null 2>&1 && formatter=clang-format-14
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
version=$("$formatter" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
[ "$version" = 14 ] || echo "check-format: $formatter is version ${version:-unknown}, the style is set for 14" >&2

mapfile -t files < <(git ls-files -- 'src/*' 'tests/*' 'bench/*' 'tools/*' 'fuzz/*' |
  grep -E '\.(cpp|cc|cxx|h|hpp)$')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$formatter" -i
  exit 0
fi
# One formatter run per file, in parallel; a file that fails is named on its own line.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" sh -c '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' "$formatter" |
  sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted (${#unformatted[@]} files; scripts/check-format.sh --fix formats them, or see clang-format --dry-run FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
