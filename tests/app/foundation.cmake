zorlin_add_test(test_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_common.cpp)
zorlin_add_test(test_msgbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_msgbox.cpp)
