zorlin_add_test(codegen_builders SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codebuilders.cpp)
zorlin_add_test(codegen_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqlcodemake.cpp)
