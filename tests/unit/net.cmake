# The TLS tests run GnuTLS servers of tests/support with certificates made by openssl.
target_link_libraries(unit_net PRIVATE shotfeed_test_support)
