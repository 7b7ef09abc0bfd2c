# The preview's and the section's arithmetic needs no window and builds everywhere.
list(APPEND TVX_READER_SOURCES ${TVX_DIR}/PreviewGeometry.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/Help.cpp ${TVX_DIR}/SectionDialog.cpp
     ${TVX_DIR}/RememberedSettings.cpp ${TVX_DIR}/DialogLists.cpp ${TVX_DIR}/Preview.cpp
     ${TVX_DIR}/ImportDialog.cpp ${TVX_DIR}/SeriesImportDialog.cpp)
