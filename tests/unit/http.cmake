# The HTTP tests start a private nginx on loopback, the snapshot server of tools/, and the
# camera servers of tests/servers/ (Apache httpd, lighttpd, ffmpeg).
target_link_libraries(unit_http PRIVATE shotfeed_test_support)
target_compile_definitions(unit_http PRIVATE SHOTFEED_SNAPSHOT_SERVER="$<TARGET_FILE:snapshot_server>")
add_dependencies(unit_http snapshot_server)
