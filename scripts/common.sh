# Shared settings of the build scripts (sourced, not run).
# Every build made by the project's own scripts points the maker's web API at 127.0.0.1, so no
# build made on a development or CI machine ever contacts another address.
TOVREN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOVREN_JOBS="${TOVREN_JOBS:-$(nproc)}"
TOVREN_LOOPBACK_FLAGS=(
    -DTOVREN_API_BASE_PRODUCTION=http://127.0.0.1:9
    -DTOVREN_API_BASE_STAGING=http://127.0.0.1:9
    -DTOVREN_EVENTS_BASE_PRODUCTION=http://127.0.0.1:9
    -DTOVREN_EVENTS_BASE_STAGING=http://127.0.0.1:9
)
export CCACHE_BASEDIR="$TOVREN_ROOT"
export CCACHE_NOHASHDIR=1
