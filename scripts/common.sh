# Shared settings of the project's scripts (sourced, not run).
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Dependencies fetched from Debian's archive live outside git; a folder shared
# between checkouts keeps CI from fetching and building them again.
export TILVAR_DEPS_DIR="${TILVAR_DEPS_DIR:-$repo_root/deps}"
export CCACHE_BASEDIR="$repo_root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs="$(nproc)"
