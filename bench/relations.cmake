# bench_relations: the relationship diagram of 1,000 tables with 1,500 relations, a table's
# neighbourhood and the whole database, beside Graphviz's own dot on the same DOT text.
add_executable(bench_relations ${CMAKE_CURRENT_LIST_DIR}/relations_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_include_directories(bench_relations PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_relations PRIVATE zorlin_diagram)
