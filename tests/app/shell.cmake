zorlin_add_test(shell_mru SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_mru.cpp)
zorlin_add_test(shell_assoc SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_assoc.cpp)
zorlin_add_test(shell_about SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_about.cpp)
zorlin_add_test(shell_chinese SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_chinese.cpp)
