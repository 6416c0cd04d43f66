#!/bin/sh
# Renders the shop's review set: the page, the plan picker, the bonus cards and each face of
# the membership section, light and dark, narrow and wide, in English and German.
#   tools/snapshot/shop_snapshots.sh build/debug/tools/snapshot/corvalin-snapshot OUT_DIR
set -eu
snapshot=$1
out=$2
mkdir -p "$out"
for lang in en de; do
  for theme in light dark; do
    for size in 420x900 1280x900; do
      width=narrow
      [ "$size" = 1280x900 ] && width=wide
      tag="$lang-$theme-$width"
      "$snapshot" --page /shop --signed-in --size "$size" --theme "$theme" --lang "$lang" \
        --out "$out/shop-$tag.png"
      "$snapshot" --page /shop --size "$size" --theme "$theme" --lang "$lang" \
        --out "$out/shop-signed-out-$tag.png"
      for part in plan-picker shop-bonus-cards shop-membership-signed-out shop-membership-none \
        shop-membership-expired shop-membership-trial shop-membership-active; do
        "$snapshot" --part "$part" --size "$size" --theme "$theme" --lang "$lang" \
          --out "$out/$part-$tag.png"
      done
    done
  done
done
