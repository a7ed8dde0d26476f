zorlin_add_test(sync_rules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_rules_test.cpp)
zorlin_add_test(sync_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_testkit.cpp FIXTURES mariadb TIMEOUT 600)
zorlin_add_test(sync_cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_cli_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_testkit.cpp FIXTURES mariadb TIMEOUT 600)
zorlin_add_test(sync_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_testkit.cpp ${CMAKE_CURRENT_LIST_DIR}/../ui/MainTestKit.cpp
                FIXTURES mariadb TIMEOUT 600)
