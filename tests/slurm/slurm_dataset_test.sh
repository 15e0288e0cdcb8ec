#!/usr/bin/env bash
# A real single-node Slurm, started here on loopback with its own munge key: a 4-task job
# array of `dataset --shard auto`, merged, must give the same bytes as one unsharded run.
#
# It needs root, slurm-wlm and munge, and nothing of the machine's set-up: the daemons run in
# the foreground as this script's children (so whoever ends the script can end them too), with
# every file in a fresh folder; the configuration names no host but by the address 127.0.0.1
# (a minimal container has no hosts file) and loads no plugin that needs the cgroup file
# system (a container or chroot often has none mounted). Every wait has its own time limit,
# all of them together stay under the test's; whatever happens, the trap cancels the job and
# stops every daemon started here, by PID. When a service cannot start, the first line says
# which and why, then the daemons' logs follow, and the test fails: it never skips.
# usage: slurm_dataset_test.sh MORVANE_CLI SBATCH_SCRIPT
set -euo pipefail
cli="$1"
script="$2"

# The whole run ends within this many seconds (CTest's limit for the test is 300).
budget=240
t0=$SECONDS

fail() {
  echo "FAIL: $*" >&2
  show_logs >&2
  exit 1
}

[ "$(id -u)" = 0 ] || { echo "FAIL: needs root (slurmd runs the job as its submitter)" >&2; exit 1; }
for tool in munged slurmctld slurmd sbatch squeue scancel sinfo scontrol; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (Debian packages slurm-wlm and munge)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/morvane-slurm-XXXXXX)"
chmod 0755 "$work"
daemons=()  # "name:pid" of every daemon started here, in the order started
jobid=""

show_logs() {
  local f
  for f in munged.log munged.out slurmctld.log slurmctld.out slurmd.log slurmd.out; do
    [ -s "$work/$f" ] && { echo "--- $f"; tail -n 25 "$work/$f"; }
  done
  ls "$work"/out/*.out >/dev/null 2>&1 && { echo "--- task output"; tail -n 5 "$work"/out/*.out; }
  return 0
}

# Done when the queue holds none of the job's tasks (an ended job may also be unknown by now).
array_done() {
  local queue
  if queue="$(timeout 10 squeue -h -j "$jobid" -o %i 2>&1)"; then
    [ -z "$queue" ]
  else
    [[ "$queue" == *"Invalid job id"* ]]
  fi
}

stop_all() {
  local status=$? entry pid alive
  set +e
  trap - EXIT INT TERM HUP
  # Running tasks outlive the daemons: cancel them while the controller still listens, and
  # give them 20 s to end.
  if [ -n "$jobid" ]; then
    timeout 10 scancel "$jobid" >/dev/null 2>&1
    for _ in $(seq 100); do array_done && break; sleep 0.2; done
  fi
  # The newest daemon first: slurmd, slurmctld, munged.
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do kill "${daemons[i]#*:}" 2>/dev/null; done
  for _ in $(seq 100); do
    alive=0
    for entry in "${daemons[@]}"; do kill -0 "${entry#*:}" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for entry in "${daemons[@]}"; do
    pid="${entry#*:}"
    if kill -0 "$pid" 2>/dev/null; then
      echo "${entry%%:*} (pid $pid) did not stop in 10 s: killed" >&2
      kill -9 "$pid" 2>/dev/null
    fi
  done
  # What the cancel did not reach: the step daemons our slurmd started (they carry its
  # environment, our SLURM_CONF) and the programs they ran on files in $work. Only ours.
  for pid in $(pgrep -x slurmstepd 2>/dev/null); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$work/slurm.conf" &&
      kill -9 "$pid" 2>/dev/null
  done
  for pid in $(pgrep -f -- "$work/" 2>/dev/null); do
    [ "$pid" != "$$" ] && kill -9 "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# wait_for LIMIT WHAT COMMAND...: runs COMMAND (which bounds each of its own tries) until it
# succeeds, for at most LIMIT seconds and never past the budget; fails naming WHAT. Fails at
# once when a daemon started here has ended.
wait_for() {
  local limit="$1" what="$2"
  shift 2
  local left=$((budget - (SECONDS - t0)))
  [ "$limit" -gt "$left" ] && limit="$left"
  local end=$((SECONDS + limit)) entry
  while :; do
    "$@" >/dev/null 2>&1 && return 0
    for entry in "${daemons[@]}"; do
      if ! kill -0 "${entry#*:}" 2>/dev/null; then
        local status=0
        wait "${entry#*:}" 2>/dev/null || status=$?
        fail "${entry%%:*} ended (status $status) while waiting for $what: $(why "${entry%%:*}")"
      fi
    done
    [ "$SECONDS" -ge "$end" ] && fail "$what: not within $limit s: $(why "")"
    sleep 0.2
  done
}

# Why a daemon (or, without a name, any of them) did not come up, when its logs say a reason we
# know; otherwise the named daemon's first error line.
why() {
  local name="$1" logs=() line
  if [ -n "$name" ]; then logs=("$work/$name.log" "$work/$name.out"); else
    logs=("$work"/*.log "$work"/*.out)
  fi
  line="$(cat "${logs[@]}" 2>/dev/null | grep -m1 -i -E \
    'cgroup|not a valid controller|Address already in use|munge.*(fail|error)|resolve|getaddrinfo' ||
    true)"
  case "$line" in
    *cgroup*) echo "it needs the cgroup file system (/sys/fs/cgroup), not mounted here: $line" ;;
    *"not a valid controller"*) echo "the controller's host name is not this host's: $line" ;;
    *"Address already in use"*) echo "its port is taken: $line" ;;
    *munge* | *Munge*) echo "munge authentication failed: $line" ;;
    *resolve* | *getaddrinfo*) echo "a host name could not be looked up: $line" ;;
    *)
      [ -n "$name" ] && line="$(cat "${logs[@]}" 2>/dev/null | grep -m1 -i -E 'error|fatal' || true)"
      echo "${line:-see the logs below}" ;;
  esac
}

# A port that nothing listens on, from `want` upwards.
free_port() {
  local p="$1"
  while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}

# munge: a private key (0600 in a 0700 folder), the socket in its own 0755 folder; its origin
# is the loopback address, so it looks up no host name.
mkdir -m 0700 "$work/munge-key"
mkdir -m 0755 "$work/munge-run"
dd if=/dev/urandom of="$work/munge-key/munge.key" bs=1024 count=1 status=none
chmod 0600 "$work/munge-key/munge.key"
socket="$work/munge-run/munge.socket"
munged --foreground --key-file="$work/munge-key/munge.key" --socket="$socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
  --origin=127.0.0.1 >"$work/munged.out" 2>&1 &
daemons+=("munged:$!")
wait_for 10 "munged's socket" test -S "$socket"

ctld_port="$(free_port 16817)"
slurmd_port="$(free_port $((ctld_port + 1)))"
mem_mb=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2 ))
mkdir -p "$work/state" "$work/spool" "$work/out"
: > "$work/plugstack.conf"
# slurmd always loads a cgroup plugin; the default ("autodetect") inspects /sys/fs/cgroup and
# fails where nothing is mounted there. The v1 plugin touches the file system only for the
# cgroup-based task, process-tracking and accounting plugins, and none of those is used.
echo "CgroupPlugin=cgroup/v1" > "$work/cgroup.conf"
# The controller's name must be this host's (slurmctld checks); its address and the node's are
# given, so no name is looked up.
host="$(uname -n)"
host="${host%%.*}"
cat > "$work/slurm.conf" <<CONF
ClusterName=morvanetest
SlurmctldHost=$host(127.0.0.1)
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
MailProg=/bin/true
NodeName=morvanenode NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$mem_mb State=UNKNOWN
PartitionName=main Nodes=morvanenode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
daemons+=("slurmctld:$!")
wait_for 30 "slurmctld to answer" timeout 10 scontrol ping
slurmd -D -f "$SLURM_CONF" -N morvanenode >"$work/slurmd.out" 2>&1 &
daemons+=("slurmd:$!")
node_ready() {
  case "$(timeout 10 sinfo -h -n morvanenode -o %T 2>/dev/null)" in idle* | mixed*) return 0 ;; esac
  return 1
}
wait_for 60 "the node to become idle" node_ready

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
timeout 60 "$cli" dataset --config "$work/set.json" --output-dir "$work/local" --count "$items" \
  --seed 5 --quiet || fail "the local run failed or took over 60 s"
local_end=$(date +%s.%N)
timeout 30 "$cli" dataset --merge "$work/local" || fail "the local merge failed"

start=$(date +%s.%N)
jobid="$(MORVANE_CLI="$cli" timeout 30 sbatch --parsable --array=0-3 --cpus-per-task=1 \
  --output="$work/out/%A_%a.out" "$script" "$work/set.json" "$work/sharded" "$items" 5)" \
  || fail "sbatch refused the job array"
jobid="${jobid%%;*}"
wait_for 120 "the job array to finish" array_done
jobid=""
end=$(date +%s.%N)
timeout 30 "$cli" dataset --merge "$work/sharded" || fail "the shards are not complete"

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
