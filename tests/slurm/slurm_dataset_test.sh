#!/usr/bin/env bash
# A real single-node Slurm, started here on loopback with its own munge key: a 4-task job
# array of `dataset --shard auto`, merged, must give the same bytes as one unsharded run.
# Everything started is stopped from the trap, by PID; if Slurm cannot start, the daemons'
# log lines are shown and the test fails.
# usage: slurm_dataset_test.sh MORVANE_CLI SBATCH_SCRIPT
set -euo pipefail
cli="$1"
script="$2"
work="$(mktemp -d /tmp/morvane-slurm-XXXXXX)"
chmod 0755 "$work"
pids=()
jobid=""

show_logs() {
  for f in munged.log slurmctld.log slurmd.log; do
    [ -f "$work/$f" ] && { echo "--- $f"; tail -n 25 "$work/$f"; }
  done
  ls "$work"/out/*.out >/dev/null 2>&1 && { echo "--- task output"; tail -n 5 "$work"/out/*.out; }
  return 0
}

stop_all() {
  set +e
  # Running jobs outlive a controller shutdown: cancel them first.
  [ -n "$jobid" ] && scancel "$jobid" >/dev/null 2>&1
  for pidfile in slurmd.pid slurmctld.pid munged.pid; do
    [ -s "$work/$pidfile" ] && pids+=("$(cat "$work/$pidfile")")
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for _ in $(seq 50); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_all EXIT

fail() {
  echo "FAIL: $*" >&2
  show_logs >&2
  exit 1
}

for tool in munged slurmctld slurmd sbatch squeue scancel sinfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (Debian slurm-wlm and munge)"
done

# A port that nothing listens on, from `want` upwards.
free_port() {
  local p="$1"
  while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}

# munge: a private key (0600 in a 0700 folder), the socket in its own 0755 folder.
mkdir -m 0700 "$work/munge-key"
mkdir -m 0755 "$work/munge-run"
dd if=/dev/urandom of="$work/munge-key/munge.key" bs=1024 count=1 status=none
chmod 0600 "$work/munge-key/munge.key"
socket="$work/munge-run/munge.socket"
munged --key-file="$work/munge-key/munge.key" --socket="$socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munged.seed" || fail "munged did not start"

ctld_port="$(free_port 16817)"
slurmd_port="$(free_port $((ctld_port + 1)))"
mem_mb=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2 ))
mkdir -p "$work/state" "$work/spool" "$work/out"
: > "$work/plugstack.conf"
cat > "$work/slurm.conf" <<CONF
ClusterName=morvanetest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
ReturnToService=2
PlugStackConfig=$work/plugstack.conf
MpiDefault=none
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$mem_mb State=UNKNOWN
PartitionName=main Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -f "$SLURM_CONF" || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" -N localhost || fail "slurmd did not start"

ready=""
for _ in $(seq 150); do
  state="$(sinfo -h -n localhost -o %T 2>/dev/null || true)"
  case "$state" in idle*|mixed*) ready=1; break ;; esac
  sleep 0.2
done
[ -n "$ready" ] || fail "the node did not become idle (state '$state')"

# The data set: small items of every kind (MORVANE_SLURM_ITEMS of them, 12 unless told, and
# MORVANE_SLURM_SIDE pixels a side, 16 unless told: larger for timing by hand).
items="${MORVANE_SLURM_ITEMS:-12}"
side="${MORVANE_SLURM_SIDE:-16}"
cat > "$work/set.json" <<'JSON'
{"imageSize": SIDE, "bins": 64, "engine": "fast",
 "form": {"choice": ["plain", "cell", "grad-a1tau1", "maps"]},
 "background": {"uniform": [1, 20]},
 "regions": [{"order": {"choice": [1, 2]},
              "amplitudes": [{"log-uniform": [50, 500]}, {"uniform": [10, 100]}, 0, 0, 0],
              "lifetimes": [{"normal": [2.5, 1], "min": 0.3, "max": 6}, 0.4, 0, 0, 0]},
             {"amplitudes": [{"uniform": [100, 200]}, 0, 0, 0, 0]}]}
JSON
sed -i "s/SIDE/$side/" "$work/set.json"
local_start=$(date +%s.%N)
"$cli" dataset --config "$work/set.json" --output-dir "$work/local" --count "$items" --seed 5 \
  --quiet || fail "the local run failed"
local_end=$(date +%s.%N)
"$cli" dataset --merge "$work/local" || fail "the local merge failed"

start=$(date +%s.%N)
jobid="$(MORVANE_CLI="$cli" sbatch --parsable --array=0-3 --cpus-per-task=1 \
  --output="$work/out/%A_%a.out" "$script" "$work/set.json" "$work/sharded" "$items" 5)" \
  || fail "sbatch refused the job array"
jobid="${jobid%%;*}"
done_=""
for _ in $(seq 600); do
  if [ -z "$(squeue -h -j "$jobid" 2>/dev/null)" ]; then done_=1; break; fi
  sleep 0.2
done
[ -n "$done_" ] || fail "the job array did not finish in 120 s"
jobid=""
end=$(date +%s.%N)
"$cli" dataset --merge "$work/sharded" || fail "the shards are not complete"

for f in "$work"/local/*; do
  name="$(basename "$f")"
  case "$name" in manifest-*) continue ;; esac
  cmp -s "$f" "$work/sharded/$name" || fail "$name differs between the sharded and local runs"
done
[ "$(ls "$work"/sharded/manifest-*-of-4.jsonl | wc -l)" = 4 ] || fail "not 4 shard manifests"
awk -v s="$start" -v e="$end" -v ls="$local_start" -v le="$local_end" 'BEGIN {
  printf "one local run: %.1f s; job array of 4 shards: %.1f s from submission to the end\n",
         le - ls, e - s }'
echo "PASS"
