# Build-time settings of the product.

include(${CMAKE_CURRENT_LIST_DIR}/ProductIdentity.cmake)

# The maker's web API. Without tests the defaults name a reserved domain. With tests on (the default)
# every base defaults to 127.0.0.1 and plain http to 127.0.0.1 is accepted, as the online and
# analytics suites need: a plain configure builds tests that pass, and no build made here ever
# contacts another address. The project's scripts also configure their Release trees on 127.0.0.1.
if(TOVREN_BUILD_TESTS)
    set(apiBaseDefault "http://127.0.0.1:9")
    set(apiStagingDefault "http://127.0.0.1:9")
    set(eventsBaseDefault "http://127.0.0.1:9")
    set(eventsStagingDefault "http://127.0.0.1:9")
else()
    set(apiBaseDefault "https://api.quorvel.example")
    set(apiStagingDefault "https://staging-api.quorvel.example")
    set(eventsBaseDefault "https://events.quorvel.example")
    set(eventsStagingDefault "https://staging-events.quorvel.example")
endif()

set(TOVREN_API_BASE_PRODUCTION "${apiBaseDefault}" CACHE STRING "Production API base address")
set(TOVREN_API_BASE_STAGING "${apiStagingDefault}" CACHE STRING "Staging API base address")
set(TOVREN_EVENTS_BASE_PRODUCTION "${eventsBaseDefault}" CACHE STRING "Production events API base address")
set(TOVREN_EVENTS_BASE_STAGING "${eventsStagingDefault}" CACHE STRING "Staging events API base address")
option(TOVREN_ALLOW_LOOPBACK_HTTP "Accept plain http:// installer addresses on 127.0.0.1 (test builds only)" ${TOVREN_BUILD_TESTS})

if(TOVREN_BUILD_TESTS)
    foreach(base TOVREN_API_BASE_PRODUCTION TOVREN_API_BASE_STAGING TOVREN_EVENTS_BASE_PRODUCTION TOVREN_EVENTS_BASE_STAGING)
        if(NOT ${base} MATCHES "^http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?(/|$)")
            message(FATAL_ERROR "${base} is ${${base}}: the tests run against 127.0.0.1 only. "
                "Leave it at its default, or configure with -DTOVREN_BUILD_TESTS=OFF.")
        endif()
    endforeach()
    if(NOT TOVREN_ALLOW_LOOPBACK_HTTP)
        message(FATAL_ERROR "The online tests need TOVREN_ALLOW_LOOPBACK_HTTP=ON; "
            "leave it at its default, or configure with -DTOVREN_BUILD_TESTS=OFF.")
    endif()
endif()

set(TOVREN_LV2_URI "https://quorvel.example/plugins/tovren" CACHE STRING "The LV2 plug-in URI")
