set(ZORLIN_MAIN_TEST_KIT ${CMAKE_CURRENT_LIST_DIR}/MainTestKit.cpp)
zorlin_add_test(test_main_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_main_core.cpp ${ZORLIN_MAIN_TEST_KIT})
zorlin_add_test(test_main_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_main_files.cpp ${ZORLIN_MAIN_TEST_KIT})
zorlin_add_test(test_main_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_main_tables.cpp ${ZORLIN_MAIN_TEST_KIT})
