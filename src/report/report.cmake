# Report layout and its HTML/RTF writers (core), the painter for preview, print and PDF (render),
# the preview window and the export/print commands of the main window (ui).
target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReportLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportHtml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportRtf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportWriters.cpp)
target_sources(zorlin_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReportRender.cpp)
target_sources(zorlin_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReportPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainExportCommands.cpp)
