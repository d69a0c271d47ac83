# The HTTP tests start a private nginx on loopback, and the snapshot server of tools/.
find_program(SHOTFEED_NGINX nginx PATHS /usr/sbin /usr/local/sbin REQUIRED)
target_compile_definitions(unit_http PRIVATE SHOTFEED_NGINX="${SHOTFEED_NGINX}"
                                             SHOTFEED_SNAPSHOT_SERVER="$<TARGET_FILE:snapshot_server>")
add_dependencies(unit_http snapshot_server)
