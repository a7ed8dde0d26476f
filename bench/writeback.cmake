# bench_writeback: writing back the remarks of 1,000 tables x 20 columns to a private MariaDB, beside
# the same statements through the mariadb client. Build, then run
# `cmake --build <dir> --target bench_writeback_run` (or the bench_writeback program itself).
add_executable(bench_writeback ${CMAKE_CURRENT_LIST_DIR}/writeback_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchMariaDb.cpp)
target_link_libraries(bench_writeback PRIVATE zorlin_core)
target_compile_definitions(bench_writeback PRIVATE
  ZORLIN_CLI_PATH="$<TARGET_FILE:zorlin-cli>"
  ZORLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_writeback zorlin-cli)
add_custom_target(bench_writeback_run COMMAND bench_writeback DEPENDS bench_writeback USES_TERMINAL)
