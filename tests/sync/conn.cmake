zorlin_add_test(conn_profiles_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_profiles_test.cpp)
zorlin_add_test(conn_mysql_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_mysql_test.cpp FIXTURES mariadb TIMEOUT 240)
zorlin_add_test(conn_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_dialog_test.cpp FIXTURES mariadb TIMEOUT 300)
zorlin_add_test(conn_cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_cli_test.cpp FIXTURES mariadb TIMEOUT 300)
