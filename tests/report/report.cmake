add_library(zorlin_report_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/ReportFixture.cpp)
target_link_libraries(zorlin_report_fixture PUBLIC zorlin_testsupport)
zorlin_add_test(report_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reportlayout.cpp LIBS zorlin_report_fixture)
zorlin_add_test(report_writers SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reportwriters.cpp LIBS zorlin_report_fixture)
