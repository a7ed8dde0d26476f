target_sources(zorlin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TableAsClass.cpp)
