# Sourced by the scripts that check what a test needs before it runs.
#
# skip_unless_complete WHAT WORK [HINT...]: when the array `missing` names
# pieces, prints what WHAT needs, one piece per indented line (scripts/test.sh
# reads those lines back from WORK/skipped), the prep step and each HINT line.
# Under CI (CI=true) that is a failure; elsewhere the text is left in
# WORK/skipped and the script exits 77, which CTest counts as a skip.
skip_unless_complete() {
  local what=$1 work=$2 message
  shift 2
  [ ${#missing[@]} -gt 0 ] || return 0
  message=$(
    echo "$what needs:"
    printf '  %s\n' "${missing[@]}"
    echo "Get them with: bash .ci/steps/05-kernel-prep.sh"
    if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi
  )
  echo "$message"
  if [ "${CI:-}" = true ]; then
    echo "Under CI this must run: the prep step should have installed these."
    exit 1
  fi
  echo "$message" >"$work/skipped"
  exit 77
}
