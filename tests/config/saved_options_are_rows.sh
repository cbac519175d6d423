#!/usr/bin/env bash
# Every member of the saved options (struct SavedOptions in src/config/config.h) must be a row of
# the options table (src/config/option_table.cpp), and TConfig itself holds only what it derives
# from the installation (the list below): a new field is either a saved option, with its file,
# key and default in the table, or it lives elsewhere (the session's state in SessionState).
# Fails naming each member that breaks the rule.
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

# TConfig's own data members: derived folders and files, the mail settings (whose saved ones are
# rows too), the fixed SQL truth values, what reading the machine options found out.
derived="Mail SQLTrue SQLFalse UserIniFile MachineIniFile DataPath AppPath MachineDataPath UserDataPath
  InitialAdminPasswordNamed MachineOptionsError formats_ folderLookup_"
own=$(awk '/^class TConfig : public SavedOptions \{/ {inside = 1; next} inside && /^\};/ {exit} inside' "$header" |
  sed -E 's|//.*||' | grep -vE '\(|^[[:space:]]*(static|using|public:|private:|protected:)' |
  sed -nE 's/^[[:space:]]*[A-Za-z_][A-Za-z0-9_:<>]*[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*(=[^;]*|\{[^;]*\})?;.*$/\1/p')

missing=0
for member in $own; do
  if ! grep -qw "$member" <<<"$derived"; then
    echo "TConfig::$member is neither a saved option nor derived from the installation: make it a row of" \
      "the options table (a member of SavedOptions) or keep it in the session's state (SessionState)." >&2
    missing=1
  fi
done
for member in $members; do
  if ! grep -qx "$member" <<<"$rows"; then
    echo "SavedOptions::$member is not a row of the options table ($table):" \
      "give it a row (file, section, key, default) or keep it out of the saved options." >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "All $(wc -w <<<"$members") saved options are rows of the options table."
exit "$missing"
