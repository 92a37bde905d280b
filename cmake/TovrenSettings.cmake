# Build-time settings of the product.

# The maker's web API. Defaults name a reserved domain; the project's own scripts, tests and CI
# configure every base on 127.0.0.1 so that no build made here ever contacts another address.
set(TOVREN_API_BASE_PRODUCTION "https://api.quorvel.example" CACHE STRING "Production API base address")
set(TOVREN_API_BASE_STAGING "https://staging-api.quorvel.example" CACHE STRING "Staging API base address")
set(TOVREN_EVENTS_BASE_PRODUCTION "https://events.quorvel.example" CACHE STRING "Production events API base address")
set(TOVREN_EVENTS_BASE_STAGING "https://staging-events.quorvel.example" CACHE STRING "Staging events API base address")
option(TOVREN_ALLOW_LOOPBACK_HTTP "Accept plain http:// installer addresses on 127.0.0.1 (test builds only)" OFF)

set(TOVREN_LV2_URI "https://quorvel.example/plugins/tovren" CACHE STRING "The LV2 plug-in URI")
