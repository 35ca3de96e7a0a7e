#!/usr/bin/env bash
# check_exports.sh LIBRARY INCLUDE_DIR COUNT
# The library exports exactly the velk_ functions its public headers declare, COUNT of them.
set -euo pipefail
exported=$(nm -D --defined-only "$1" | awk '$2 == "T" && $3 ~ /^velk_/ {print $3}' | sort)
declared=$(grep -ho 'VELK_API [^(]*(' "$2"/velk/*.h | grep -v '__attribute__' |
           sed 's/.*[ *]\(velk_[a-z_0-9]*\)($/\1/' | sort)
if [ "$exported" != "$declared" ]; then
  diff <(echo "$declared") <(echo "$exported") || true
  echo "exported functions differ from the declared ones"
  exit 1
fi
count=$(echo "$exported" | wc -l)
[ "$count" -eq "$3" ] || { echo "$count functions, expected $3"; exit 1; }
echo "$count velk_ functions exported"
