# Draws the figures run.sh wrote: warm start, cold load and match time
# against the number of faces, each beside its floor (warm, cold) or goal
# (match), and the reference program's warm start for comparison.
#   gnuplot -e "data='scale.dat'; out='performance.png'" bench/scale/plot.gp
if (!exists("data")) data = 'scale.dat'
if (!exists("out")) out = 'performance.png'

# The reference program's warm start at 1k, 3k and 10k faces, in ms.
$reference << EOD
1000 6.6
3000 7.3
10000 9.4
EOD

set terminal pngcairo size 1500,520 font "DejaVu Sans,11"
set output out
set multiplot layout 1,3 title "vormask at scale: median of fresh processes, bars from fastest to slowest run"
set grid
set key top left
set xlabel "faces"
set xrange [0:10500]
set xtics ("1k" 1000, "3k" 3000, "10k" 10000)
set yrange [0:*]
# The lines of one figure: faces, median, min, max.
series(name) = sprintf("< awk '$2 == \"%s\" {print $1, $3, $4, $5}' '%s'", name, data)

set title "warm start (FcInit, caches present)"
set ylabel "ms"
plot series("warm") using 1:2:3:4 with yerrorlines lw 2 pt 7 title "vormask", \
     series("warm-floor") using 1:2:3:4 with yerrorlines lw 2 pt 5 dt 2 title "floor: status queries + cache read", \
     $reference using 1:2 with linespoints lw 1 pt 9 dt 3 title "reference program"

set title "cold load (FcInit, no cache; reference: 241-2,181 ms)"
set ylabel "ms"
plot series("cold") using 1:2:3:4 with yerrorlines lw 2 pt 7 title "vormask", \
     series("cold-floor") using 1:2:3:4 with yerrorlines lw 2 pt 5 dt 2 title "FreeType floor"

set title "FcFontMatch, no perfect hit"
set ylabel "µs"
set yrange [0:12]
plot series("match") using 1:2:3:4 with yerrorlines lw 2 pt 7 title "vormask", \
     10 with lines lw 1 dt 2 title "goal: 10 µs (reference: 600-3,900 µs)"
unset multiplot
