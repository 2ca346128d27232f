# The emulator suites' run times, from their lines "PROGRAM start-seconds
# run-seconds" (DRIVERDISK_DOSBOX_TIMES, DRIVERDISK_DOSBOXX_TIMES,
# DRIVERDISK_QEMU_TIMES, where the start is FreeDOS's boot to its prompt): min,
# median, max and mean of each. The variable emulator names the emulator.
#   awk -v emulator=DOSBox -f scripts/run-times.awk TIMES
{ boot[NR] = $2; run[NR] = $3 }
function stats(a, n, what,   i, j, t, sum) {
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  for (i = 1; i <= n; i++) sum += a[i]
  printf "%s: min %.2f s, median %.2f s, max %.2f s, mean %.2f s\n", what, a[1], a[int((n + 1) / 2)], a[n], sum / n
}
END { if (NR) { stats(boot, NR, "to the program start"); stats(run, NR, emulator " start to end") } }
