# Export of a large dictionary beside sqlite3's HTML output of the same data: build, then run
# `cmake --build <dir> --target bench_export_run` (or the bench_export program itself).
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_link_libraries(bench_export PRIVATE zorlin_core)
target_compile_definitions(bench_export PRIVATE ZORLIN_CLI_PATH="$<TARGET_FILE:zorlin-cli>")
add_dependencies(bench_export zorlin-cli)
add_custom_target(bench_export_run COMMAND bench_export DEPENDS bench_export USES_TERMINAL)
