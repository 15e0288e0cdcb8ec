#!/usr/bin/env bash
# One shard of a Morvane data set per array task. Submit as
#   sbatch --array=0-(N-1) scripts/slurm-dataset.sbatch CONFIG OUTPUT_DIR COUNT [SEED] [extra options...]
# then, when every task has ended: morvane-cli dataset --merge OUTPUT_DIR
# The task's shard is taken from SLURM_ARRAY_TASK_ID / SLURM_ARRAY_TASK_COUNT (--shard auto);
# a task that is run again resumes where it stopped.
#SBATCH --job-name=morvane-dataset
#SBATCH --cpus-per-task=2
#SBATCH --output=morvane-dataset-%A_%a.out
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-(N-1) $0 CONFIG OUTPUT_DIR COUNT [SEED] [options...]" >&2
  exit 2
fi
config="$1" output="$2" count="$3"
seed="${4:-1}"
shift $(( $# < 4 ? $# : 4 ))
cli="${MORVANE_CLI:-morvane-cli}"
exec "$cli" dataset --config "$config" --output-dir "$output" --count "$count" --seed "$seed" \
  --shard auto --threads "${SLURM_CPUS_PER_TASK:-1}" --quiet "$@"
