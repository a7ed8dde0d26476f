add_library(zorlin_relations_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/RelationsFixture.cpp)
target_link_libraries(zorlin_relations_fixture PUBLIC zorlin_testsupport)
zorlin_add_test(relations_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relations.cpp LIBS zorlin_diagram zorlin_relations_fixture)
target_compile_definitions(relations_rules PRIVATE ZORLIN_RELATIONS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
zorlin_add_test(relations_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relations_sync.cpp LIBS zorlin_diagram FIXTURES mariadb TIMEOUT 600)
zorlin_add_test(relations_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relation_window.cpp ${ZORLIN_MAIN_TEST_KIT}
                LIBS zorlin_relations_fixture)
