# Build-time settings of the product.

include(${CMAKE_CURRENT_LIST_DIR}/ProductIdentity.cmake)

# The maker's web API. The bases are the same whether tests are built or not: the test executables
# link the library the plug-in links, built with the same definitions, and point the bases at
# 127.0.0.1 themselves before any test runs (tests/support/QVXTestMain.cpp). The project's scripts
# configure every tree that builds the plug-in, its standalone application or the benchmarks with bases
# on 127.0.0.1 (TOVREN_LOOPBACK_FLAGS in scripts/common.sh), so no binary made here contacts another
# address.
set(TOVREN_API_BASE_PRODUCTION "https://api.quorvel.example" CACHE STRING "Production API base address")
set(TOVREN_API_BASE_STAGING "https://staging-api.quorvel.example" CACHE STRING "Staging API base address")
set(TOVREN_EVENTS_BASE_PRODUCTION "https://events.quorvel.example" CACHE STRING "Production events API base address")
set(TOVREN_EVENTS_BASE_STAGING "https://staging-events.quorvel.example" CACHE STRING "Staging events API base address")

# Whether the plug-in binaries this tree builds talk only to 127.0.0.1: the tests that run them
# (the standalone application's) need it.
set(TOVREN_BASES_ON_LOOPBACK ON)
foreach(base TOVREN_API_BASE_PRODUCTION TOVREN_API_BASE_STAGING TOVREN_EVENTS_BASE_PRODUCTION TOVREN_EVENTS_BASE_STAGING)
    if(NOT ${base} MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?(/|$)")
        set(TOVREN_BASES_ON_LOOPBACK OFF)
    endif()
endforeach()

set(TOVREN_LV2_URI "https://quorvel.example/plugins/tovren" CACHE STRING "The LV2 plug-in URI")
