#!/bin/sh
# Renders a screen's review set: its pages and parts, light and dark, narrow (420 px) and wide
# (1280 px), in the set's languages.
#   tools/snapshot/review_set.sh build/debug/tools/snapshot/corvalin-snapshot OUT_DIR SET
# SET names one of the sets below. A page written "+/shop" is rendered signed in.
set -eu
snapshot=$1
out=$2
set_name=$3

case "$set_name" in
  shop)
    langs="en de"
    pages="+/shop /shop"
    parts="plan-picker shop-bonus-cards shop-membership-signed-out shop-membership-none
      shop-membership-expired shop-membership-trial shop-membership-active" ;;
  wallet)
    langs="en ar"
    pages="+/wallet"
    parts="withdrawal-sheet withdrawal-sheet-menu withdrawal-sheet-errors
      withdrawal-sheet-unsupported wallet-transaction-details" ;;
  *)
    echo "unknown set: $set_name" >&2
    exit 2 ;;
esac

mkdir -p "$out"
for lang in $langs; do
  for theme in light dark; do
    for size in 420x900 1280x900; do
      width=narrow
      [ "$size" = 1280x900 ] && width=wide
      tag="$lang-$theme-$width"
      for page in $pages; do
        signed=""
        name=$(echo "${page#+}" | tr / -)
        case "$page" in +*) signed="--signed-in"; name="$name-signed-in" ;; esac
        # shellcheck disable=SC2086
        "$snapshot" --page "${page#+}" $signed --size "$size" --theme "$theme" --lang "$lang" \
          --out "$out/page${name}-$tag.png"
      done
      for part in $parts; do
        "$snapshot" --part "$part" --size "$size" --theme "$theme" --lang "$lang" \
          --out "$out/$part-$tag.png"
      done
    done
  done
done
