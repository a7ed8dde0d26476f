zorlin_add_test(test_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_store.cpp)
zorlin_add_test(test_cli_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_file.cpp)
