# Recent files, file-type association and about box.
target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MRUList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uFileAssoc.cpp)
if(WIN32)
  target_sources(zorlin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/uFileAssocWin.cpp)
  target_link_libraries(zorlin_core PRIVATE advapi32 shell32)
else()
  target_sources(zorlin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/uFileAssocXdg.cpp)
endif()
target_sources(zorlin_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MRUfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uAbout.cpp)
