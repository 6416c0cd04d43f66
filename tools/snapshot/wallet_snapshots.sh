#!/bin/sh
# Renders the wallet's review set: the page, the withdrawal sheet (plain, with its currency
# menu open, with its messages, with a currency not paid out yet) and a transaction's detail
# sheet, light and dark, narrow and wide, in English and Arabic.
#   tools/snapshot/wallet_snapshots.sh build/debug/tools/snapshot/corvalin-snapshot OUT_DIR
set -eu
snapshot=$1
out=$2
mkdir -p "$out"
for lang in en ar; do
  for theme in light dark; do
    for size in 420x900 1280x900; do
      width=narrow
      [ "$size" = 1280x900 ] && width=wide
      tag="$lang-$theme-$width"
      "$snapshot" --page /wallet --signed-in --size "$size" --theme "$theme" --lang "$lang" \
        --out "$out/wallet-$tag.png"
      for part in withdrawal-sheet withdrawal-sheet-menu withdrawal-sheet-errors \
        withdrawal-sheet-unsupported wallet-transaction-details; do
        "$snapshot" --part "$part" --size "$size" --theme "$theme" --lang "$lang" \
          --out "$out/$part-$tag.png"
      done
    done
  done
done
