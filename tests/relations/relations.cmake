zorlin_add_test(relations_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relations.cpp LIBS zorlin_diagram)
target_compile_definitions(relations_rules PRIVATE ZORLIN_RELATIONS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
zorlin_add_test(relations_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relations_sync.cpp LIBS zorlin_diagram FIXTURES mariadb TIMEOUT 600)
