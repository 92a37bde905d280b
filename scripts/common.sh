# Shared settings of the build scripts (sourced, not run).
# Every tree that builds the plug-in bundles, the standalone application or the benchmarks (the
# binaries the end-to-end tests and the benchmarks run as shipped) points the maker's web API at
# 127.0.0.1 with these, so no binary made on a development or CI machine ever contacts another address.
# The test executables need none of them: they are built as the plug-in is and move the bases to
# 127.0.0.1 themselves before any test runs.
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
