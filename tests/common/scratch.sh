# Sourced by the test scripts that clear a scratch folder before a run.
#
#   clear_scratch DIR WITHIN
# empties DIR (making it if need be) only where it is a folder strictly
# inside WITHIN and holds no source tree (CMakeLists.txt, .git, debian/):
# a stale test command handed the checkout itself must not delete it.
clear_scratch() {
  local dir=$1 within resolved
  within=$(cd "$2" && pwd -P) || return 1
  resolved=$(realpath -m -- "$dir")
  case "$resolved/" in
    "$within"/?*/) ;;
    *) echo "refusing to clear $dir: it is not inside $within" >&2; return 1 ;;
  esac
  if [ -L "$dir" ] || { [ -e "$dir" ] && [ ! -d "$dir" ]; }; then
    echo "refusing to clear $dir: it is not a folder" >&2
    return 1
  fi
  for f in CMakeLists.txt .git debian; do
    if [ -e "$dir/$f" ]; then
      echo "refusing to clear $dir: it holds $f, so it looks like a source tree" >&2
      return 1
    fi
  done
  rm -rf -- "$resolved"
  mkdir -p -- "$resolved"
}
