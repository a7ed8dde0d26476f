zorlin_add_test(codegen_builders SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codebuilders.cpp)
zorlin_add_test(codegen_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqlcodemake.cpp)
zorlin_add_test(codegen_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codecommand.cpp)
zorlin_add_test(codegen_cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codegencli.cpp)
