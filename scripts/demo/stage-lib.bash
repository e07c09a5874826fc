# Sourced by the demo stages (this file's name keeps it out of the stage list).

# require_built STAGE FILE...: ends the stage with a note when a file was not built.
require_built() {
  local stage=$1 file
  shift
  for file in "$@"; do
    if [ ! -f "$file" ]; then
      echo "$stage demo skipped: $file is not built"
      exit 0
    fi
  done
}

# summary_value FILE PREFIX KEY: KEY's value on the first line of FILE that starts with PREFIX
# (lines of "key=value" words, as the demo programs print their summaries).
summary_value() {
  awk -v p="$2" -v k="$3" '{ gsub("\r", "") } index($0, p) == 1 {
    n = split($0, words, " ")
    for (i = 1; i <= n; i++) { split(words[i], kv, "="); if (kv[1] == k) { print kv[2]; exit } }
  }' "$1"
}
