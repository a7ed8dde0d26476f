# The private MariaDB of a test run: the fixture "mariadb" starts one server before the first test
# that names it (zorlin_add_test(... FIXTURES mariadb)) and stops it after the last one, also when
# tests fail. Its connection values are in ${PROJECT_BINARY_DIR}/mariadb-test/env.
set(ZORLIN_MARIADB_TEST_DIR ${PROJECT_BINARY_DIR}/mariadb-test)
add_test(NAME mariadb_start COMMAND ${CMAKE_CURRENT_LIST_DIR}/mariadb-server.sh start ${ZORLIN_MARIADB_TEST_DIR})
add_test(NAME mariadb_stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/mariadb-server.sh stop ${ZORLIN_MARIADB_TEST_DIR})
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb TIMEOUT 180)
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb TIMEOUT 60)
