# Turns the data file run.sh writes into one Markdown table per size, and
# one table of the start-up goals with each figure beside its floor.
#   awk -f bench/scale/tables.awk scale.dat
/^#/ { next }
$2 == "set" { named[$1] = $3; next }
{
  if (!($1 in seen)) { seen[$1] = 1; sizes[++n] = $1 }
  median[$1, $2] = $3; low[$1, $2] = $4; high[$1, $2] = $5
}
function row(size, what, label, unit) {
  printf "| %s | %s %s | %s .. %s |\n", label, median[size, what] + 0, unit, low[size, what] + 0, high[size, what] + 0
}
function ratio(a, b) { return sprintf("%.2f", a / b) }
function title(s) { return named[s] == "real" ? sprintf("%d faces: the installed fonts", s) : sprintf("%d faces", s) }
function verdict(ok) { return ok ? "met" : "**missed**" }
END {
  for (i = 1; i <= n; i++) {
    s = sizes[i]
    printf "### %s\n\n| figure | median | range (fastest .. slowest) |\n|---|---|---|\n", title(s)
    row(s, "cold", "cold load", "ms"); row(s, "cold-floor", "cold load floor (FreeType)", "ms")
    row(s, "warm", "warm start", "ms"); row(s, "warm-floor", "warm start floor", "ms")
    row(s, "match", "FcFontMatch, no perfect hit", "µs"); row(s, "list", "FcFontList of everything", "µs")
    row(s, "rss", "peak RSS, warm process", "KiB"); row(s, "rss-base", "peak RSS, library loaded, not started", "KiB")
    row(s, "spawn-bare", "a process that does nothing", "ms"); row(s, "spawn-load", "a process that loads the library", "ms")
    row(s, "spawn-init", "a process that loads it and calls FcInit", "ms")
    printf "\nCold load / its floor: %s. Warm start / its floor: %s. Listing: %.1f ns per face. " \
           "Peak RSS above the idle process: %.2f KiB per face.\n\n",
           ratio(median[s, "cold"], median[s, "cold-floor"]), ratio(median[s, "warm"], median[s, "warm-floor"]),
           median[s, "list"] * 1000 / s, (median[s, "rss"] - median[s, "rss-base"]) / s
  }
  printf "### The start-up goals\n\n"
  printf "| faces | warm start / its floor | goal | FcInit in a fresh process (ms above loading the library) | goal | peak RSS above idle, KiB per face | goal |\n"
  printf "|---|---|---|---|---|---|---|\n"
  for (i = 1; i <= n; i++) {
    s = sizes[i]
    r = median[s, "warm"] / median[s, "warm-floor"]
    bound = s == 10000 ? 1.2 : named[s] == "real" || s == 1000 ? 1.5 : 0
    init = median[s, "spawn-init"] - median[s, "spawn-load"]
    kib = (median[s, "rss"] - median[s, "rss-base"]) / s
    printf "| %s | %.3f / %.3f ms = %.2f | %s | %.3f - %.3f = %.2f | %s | %.2f | %s |\n", title(s),
           median[s, "warm"], median[s, "warm-floor"], r,
           bound ? sprintf("≤ %.1f: %s", bound, verdict(r <= bound)) : "-",
           median[s, "spawn-init"], median[s, "spawn-load"], init,
           named[s] == "real" ? "≤ 1 ms: " verdict(init <= 1) : "-",
           kib, s == 1000 ? "≤ 1: " verdict(kib <= 1) : "-"
  }
}
