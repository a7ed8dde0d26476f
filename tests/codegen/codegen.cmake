zorlin_add_test(codegen_builders SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codebuilders.cpp)
