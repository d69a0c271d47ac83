# The HTTP tests start a private nginx on loopback, the snapshot server of tools/, and the
# camera servers of tests/servers/ (Apache httpd, lighttpd, ffmpeg).
find_program(SHOTFEED_NGINX nginx PATHS /usr/sbin /usr/local/sbin REQUIRED)
set(camera_server ${CMAKE_SOURCE_DIR}/tests/servers/camera_server.sh)
target_compile_definitions(unit_http PRIVATE SHOTFEED_NGINX="${SHOTFEED_NGINX}"
                                             SHOTFEED_SNAPSHOT_SERVER="$<TARGET_FILE:snapshot_server>"
                                             SHOTFEED_CAMERA_SERVER="${camera_server}")
add_dependencies(unit_http snapshot_server)
