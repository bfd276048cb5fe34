# shellcheck shell=bash
# What bench/run and bench/windows/run share: the figures of whole runs,
# recorded one a line ("<host> <operation> <wall s> <cpu s>") in a record
# file, and their summary.

# bench_record <record> <host> <operation> <wall s> <cpu s>: adds a run and prints it.
bench_record() {
  echo "$2 $3 $4 $5" >> "$1"
  awk -v host="$2" -v operation="$3" -v wall="$4" -v cpu="$5" 'BEGIN {
    printf "  %-14s %-8s wall %7.3f s  cpu %6.3f s  %5.2f %% of a core\n", host, operation, wall, cpu, 100 * cpu / wall }'
}

# bench_summary <record> <reference host>: for each operation, each host's
# medians of wall and CPU time over its runs with the lowest and highest,
# its share of a core (median CPU over median wall), and its ratios to the
# reference host: wall time, and CPU time per second of wall time (the
# hosts' runs need not be as long: one includes its process start, another
# does not).
bench_summary() {
  awk -v reference="$2" '
    function median(list,    n, v, i, j, t) {
      n = split(list, v, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
      low = v[1]; high = v[n]; count = n
      return v[int((n + 1) / 2)]
    }
    {
      key = $2 SUBSEP $1
      if (!(key in walls)) {
        if (!($2 in seen)) { seen[$2] = 1; operations[++noperations] = $2 }
        hosts[$2, ++nhosts[$2]] = $1
      }
      walls[key] = walls[key] " " $3; cpus[key] = cpus[key] " " $4
    }
    END {
      for (o = 1; o <= noperations; o++) {
        operation = operations[o]
        rw = rc = 0
        if ((operation SUBSEP reference) in walls) {
          rw = median(walls[operation, reference]); rc = median(cpus[operation, reference])
        }
        printf "%s: medians (lowest to highest)\n", operation
        for (h = 1; h <= nhosts[operation]; h++) {
          host = hosts[operation, h]
          w = median(walls[operation, host]); wl = low; wh = high; n = count
          c = median(cpus[operation, host]); cl = low; ch = high
          printf "  %-14s %d run(s)  wall %7.3f s (%.3f to %.3f)  cpu %6.3f s (%.3f to %.3f)  %5.2f %% of a core", \
            host, n, w, wl, wh, c, cl, ch, 100 * c / w
          if (rw > 0 && host != reference)
            printf "  to %s: wall x%.3f, cpu per second x%.2f", reference, w / rw, (c / w) / (rc / rw)
          printf "\n"
        }
      }
    }' "$1"
}

# bench_ticks <pid>: utime+stime of a process in clock ticks; 0 once it is gone.
bench_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2> /dev/null || echo 0; }
# shellcheck disable=SC2034 # used by the scripts that source this
bench_hertz=$(getconf CLK_TCK)

# bench_wineserver <prefix>: the process id of the wine server of that prefix.
bench_wineserver() {
  local pid
  for pid in $(pgrep -x 'wineserver(64)?'); do
    if { tr '\0' '\n' < "/proc/$pid/environ"; } 2> /dev/null | grep -qxF "WINEPREFIX=$1"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
