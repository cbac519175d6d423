#!/usr/bin/env bash
# Every member of the saved options (struct SavedOptions in src/config/config.h) must be a row of
# the options table (src/config/option_table.cpp): a new field is either a saved option, with its
# file, key and default in the table, or it lives elsewhere (the session's state, TConfig's
# derived folders). Fails naming each member that is not a row.
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
header="$root/src/config/config.h"
table="$root/src/config/option_table.cpp"

# The members declared between "struct SavedOptions {" and its closing "};", comments removed.
members=$(awk '/^struct SavedOptions \{/ {inside = 1; next} inside && /^\};/ {exit} inside' "$header" |
  sed -E 's|//.*||' |
  sed -nE 's/^[[:space:]]*[A-Za-z_][A-Za-z0-9_:<>]*[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*(=[^;]*|\{[^;]*\})?;.*$/\1/p')
if [ -z "$members" ]; then
  echo "No members of SavedOptions found in $header: has the struct moved?" >&2
  exit 1
fi
rows=$(grep -oE 'Field<&SavedOptions::[A-Za-z_][A-Za-z0-9_]*>' "$table" | sed -E 's/.*::([A-Za-z0-9_]+)>/\1/' | sort -u)

missing=0
for member in $members; do
  if ! grep -qx "$member" <<<"$rows"; then
    echo "SavedOptions::$member is not a row of the options table ($table):" \
      "give it a row (file, section, key, default) or keep it out of the saved options." >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "All $(wc -w <<<"$members") saved options are rows of the options table."
exit "$missing"
