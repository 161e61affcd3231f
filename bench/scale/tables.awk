# Turns the data file run.sh writes into one Markdown table per size.
#   awk -f bench/scale/tables.awk scale.dat
/^#/ { next }
{
  if (!($1 in seen)) { seen[$1] = 1; sizes[++n] = $1 }
  median[$1, $2] = $3; low[$1, $2] = $4; high[$1, $2] = $5
}
function row(size, what, label, unit) {
  printf "| %s | %s %s | %s .. %s |\n", label, median[size, what] + 0, unit, low[size, what] + 0, high[size, what] + 0
}
function ratio(a, b) { return sprintf("%.2f", a / b) }
END {
  for (i = 1; i <= n; i++) {
    s = sizes[i]
    printf "### %d faces\n\n| figure | median | range (fastest .. slowest) |\n|---|---|---|\n", s
    row(s, "cold", "cold load", "ms"); row(s, "cold-floor", "cold load floor (FreeType)", "ms")
    row(s, "warm", "warm start", "ms"); row(s, "warm-floor", "warm start floor", "ms")
    row(s, "match", "FcFontMatch, no perfect hit", "µs"); row(s, "list", "FcFontList of everything", "µs")
    row(s, "rss", "peak RSS, warm process", "KiB"); row(s, "rss-base", "peak RSS, library loaded, not started", "KiB")
    printf "\nCold load / its floor: %s. Warm start / its floor: %s. Listing: %.1f ns per face. " \
           "Peak RSS above the idle process: %.2f KiB per face.\n\n",
           ratio(median[s, "cold"], median[s, "cold-floor"]), ratio(median[s, "warm"], median[s, "warm-floor"]),
           median[s, "list"] * 1000 / s, (median[s, "rss"] - median[s, "rss-base"]) / s
  }
}
