target_sources(zorlin_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReportRender.cpp)
target_sources(zorlin_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainExportCommands.cpp)
