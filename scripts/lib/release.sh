# shellcheck shell=bash
# Sourced by the scripts that lay out the release folder (scripts/dist.sh)
# and by the test that hands it to an installer: the one place that names
# its parts.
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
release_zip() { printf 'ZamrelKit-%s' "$1"; }

release_packages() {
  case $1 in
    nuget | python | npm) printf 'packages/%s' "$1" ;;
    *) echo "release_packages: no kind '$1'" >&2; return 1 ;;
  esac
}
