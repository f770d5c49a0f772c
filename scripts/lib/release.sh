# shellcheck shell=bash
# Sourced by the scripts that make the release (scripts/dist.sh, the
# packers) and by the tests that check it: the one place that names its
# version and its parts.
#   release_version         the kit's version, ZAMREL_VERSION_STRING in
#                           include/zamrel.h; fails, saying so, when there is
#                           none
#   release_zip VERSION     the name of the zip of the whole kit, without
#                           .zip (also its top folder)
#   release_packages KIND   the folder of one installer's packages (nuget,
#                           python, npm), relative to the release folder
# pip, given a folder (--find-links), takes every NAME-VERSION.zip or .tgz
# in it for a source package of the Python project NAME: a zip named
# Zamrel-1.0.0 would pass for the project zamrel 1.0.0 wherever no wheel
# fits (and fail: it is none), and so would npm's zamrel-1.0.0.tgz. So the
# zip's name is no project's name followed by a version, and each
# installer's packages sit in a folder of their own.
release_header=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/include/zamrel.h

release_version() {
  sed -n 's/^#define ZAMREL_VERSION_STRING "\(.*\)"$/\1/p' "$release_header" | grep . ||
    { echo "$(basename "$0"): no ZAMREL_VERSION_STRING in include/zamrel.h" >&2; return 1; }
}

release_zip() { printf 'ZamrelKit-%s' "$1"; }

release_packages() {
  case $1 in
    nuget | python | npm) printf 'packages/%s' "$1" ;;
    *) echo "release_packages: no kind '$1'" >&2; return 1 ;;
  esac
}
