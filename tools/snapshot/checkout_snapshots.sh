#!/bin/sh
# Renders the checkout sheet in each face, light and dark, narrow and wide, in English and
# Arabic (right to left).
#   tools/snapshot/checkout_snapshots.sh build/debug/tools/snapshot/corvalin-snapshot OUT_DIR
set -eu
# The "processing" face holds its order request open when the tool exits.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
snapshot=$1
out=$2
mkdir -p "$out"
for lang in en ar; do
  for theme in light dark; do
    for size in 420x900 1280x900; do
      width=narrow
      [ "$size" = 1280x900 ] && width=wide
      for face in processing select promo card qr polling redirecting success error; do
        "$snapshot" --part "checkout-$face" --size "$size" --theme "$theme" --lang "$lang" \
          --out "$out/checkout-$face-$lang-$theme-$width.png" >/dev/null
      done
    done
  done
done
