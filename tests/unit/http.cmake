# The HTTP tests start a private nginx on loopback.
find_program(SHOTFEED_NGINX nginx PATHS /usr/sbin /usr/local/sbin REQUIRED)
target_compile_definitions(unit_http PRIVATE SHOTFEED_NGINX="${SHOTFEED_NGINX}")
