target_sources(zorlin_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainSyncCommand.cpp)
