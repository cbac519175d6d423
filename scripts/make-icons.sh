#!/usr/bin/env bash
# Rebuilds the 24x24 button pictures in wwwroot/ from the Lucide icon set.
#
# The GIFs are committed; this script is only needed to change or add one.
# It needs npm, rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert
# (Debian: imagemagick). The icon package is installed into a throwaway
# folder outside the repository, never into the tree.
#
#   scripts/make-icons.sh            # work folder: a fresh mktemp -d
#   ICON_WORK=/tmp/icons scripts/make-icons.sh
#
# GIF has only on/off transparency, so the anti-aliased edge pixels are
# blended onto the button bar colour of core-style.css (MATTE) and only the
# nearly transparent ones are made transparent. Keep MATTE in step with
# --hw-bar-bg in wwwroot/core-style.css.
set -euo pipefail

LUCIDE_VERSION="1.87.0"
INK="#1F4E79"      # one colour for every picture; 7.9:1 against MATTE
MATTE="#F3F5F8"
SIZE=24
CUTOFF="25%"       # alpha below this becomes transparent

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$repo/wwwroot"

for tool in npm rsvg-convert convert; do
    command -v "$tool" >/dev/null || { echo "make-icons: '$tool' is missing" >&2; exit 1; }
done
# Some machines have a convert on PATH that is not ImageMagick.
convert -version 2>/dev/null | grep -q ImageMagick \
    || { echo "make-icons: 'convert' is not ImageMagick" >&2; exit 1; }

if [[ -n "${ICON_WORK:-}" ]]; then
    work="$ICON_WORK"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
npm install --silent --no-audit --no-fund --prefix "$work" "lucide-static@$LUCIDE_VERSION" >/dev/null
icons="$work/node_modules/lucide-static/icons"

# picture file name -> Lucide icon name
declare -A map=(
    # button bars of the main pages
    [timesheet]=calendar-clock
    [config]=settings
    [datamgr]=database
    [reports]=file-chart-column
    [help]=circle-question-mark
    [logout]=log-out
    # timesheet actions
    [save]=save
    [refresh]=refresh-cw
    [submit]=send
    [approve]=circle-check
    [reject]=circle-x
    # reports and billing pages
    [preview]=file-search
    [record_add]=file-plus
    [record_edit]=file-pen
    [record_save]=save
    [record_delete]=trash-2
    # record navigator of the data manager
    [dbnav_first]=chevron-first
    [dbnav_prior]=chevron-left
    [dbnav_next]=chevron-right
    [dbnav_last]=chevron-last
    [dbnav_insert]=plus
    [dbnav_delete]=minus
    [dbnav_edit]=pencil
    [dbnav_post]=check
    [dbnav_cancel]=x
    [dbnav_refresh]=refresh-cw
)

for name in $(printf '%s\n' "${!map[@]}" | sort); do
    svg="$icons/${map[$name]}.svg"
    [[ -f "$svg" ]] || { echo "make-icons: no icon '${map[$name]}' in lucide-static $LUCIDE_VERSION" >&2; exit 1; }
    sed "s/currentColor/$INK/g" "$svg" >"$work/$name.svg"
    rsvg-convert -w "$SIZE" -h "$SIZE" "$work/$name.svg" -o "$work/$name.png"
    convert "$work/$name.png" \
        \( -clone 0 -background "$MATTE" -alpha remove -alpha off \) \
        \( -clone 0 -alpha extract -threshold "$CUTOFF" \) \
        -delete 0 -alpha off -compose CopyOpacity -composite \
        -strip "GIF:$out/$name.gif"
    echo "wwwroot/$name.gif  <- lucide ${map[$name]}"
done
