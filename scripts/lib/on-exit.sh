# shellcheck shell=bash
# Sourced by bash scripts (and by scripts/lib/locksim.sh and wine.sh): one
# EXIT trap that runs every clean-up the script and its helpers asked for,
# the last one asked first, so no helper's trap replaces another's.
#   on_exit COMMAND...   run COMMAND (a function and its arguments) at exit
# The script's exit status stays its own: a failing clean-up does not change it.
if [ -z "${on_exit_loaded:-}" ]; then
  on_exit_loaded=1
  on_exit_commands=()
  on_exit() {
    on_exit_commands=("$(printf '%q ' "$@")" "${on_exit_commands[@]}")
    trap on_exit_run EXIT
  }
  on_exit_run() {
    local command
    for command in "${on_exit_commands[@]}"; do
      eval "$command" || true
    done
    on_exit_commands=()
  }
fi
