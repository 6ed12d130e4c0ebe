#!/usr/bin/env bash
# Runs the zol-recover examples of the README and the man page as they are
# written, on a made-up memory card in a scratch folder: "zol-recover" is
# the tool of BUILD-DIR, "/media/card" and "card/" the scratch card. Every
# example must end with exit status 0 and leave the files it promises.
#
#   scripts/readme-examples.sh [BUILD-DIR]      # default build
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zol-examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The card: two folders of pictures with repeated names, as cameras make them.
make_card() {
  local card=$1
  mkdir -p "$card/DCIM/100" "$card/DCIM/101"
  cp samples/damaged.jpg "$card/DCIM/100/IMG_0001.JPG"
  cp tests/data/jpeg/gray-127x65-base-q75.jpg "$card/DCIM/101/IMG_0001.JPG"
  cp tests/data/png/pngsuite/basn2c08.png "$card/DCIM/101/IMG_0002.PNG"
  cp samples/damaged.jpg "$card/DCIM/IMG_0003.JPG"
  cp tests/data/jpeg/gray-127x65-base-q75.jpg "$card/DCIM/IMG_0004.JPG"
}

# The examples: README lines indented as code that start with zol-recover,
# and the man page's EXAMPLES section.
examples=$(
  { grep -E '^    zol-recover -' README.md | sed 's/^    //'
    sed -n '/^\.SH EXAMPLES/,/^\.SH /p' man/zol-recover.1 | grep -E '^zol-recover ' | sed 's/\\-/-/g'
  } | sort -u
)
[ -n "$examples" ] || { echo "readme-examples: no examples found" >&2; exit 1; }

failed=0
n=0
while IFS= read -r example; do
  n=$((n + 1))
  dir="$scratch/$n"
  mkdir -p "$dir"
  make_card "$dir/card"
  command=${example//\/media\/card/$dir/card}
  command="$build/${command}"
  status=0
  (cd "$dir" && eval "$command" >"$dir.out" 2>&1) || status=$?
  # Every output folder and page the example names must be there.
  promised_ok=1
  for word in $example; do
    case $word in
      */index.html|*/zol.log) [ -s "$dir/$word" ] || promised_ok=0 ;;
    esac
  done
  if [ "$status" -eq 0 ] && [ "$promised_ok" -eq 1 ]; then
    echo "ok: $example"
  else
    failed=1
    echo "FAILED (exit $status): $example" >&2
    sed 's/^/    /' "$dir.out" >&2
  fi
done <<<"$examples"
exit "$failed"
