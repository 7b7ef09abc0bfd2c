list(APPEND TVX_READER_SOURCES ${TVX_DIR}/TextTokenizer.cpp ${TVX_DIR}/ATFParser.cpp
     ${TVX_DIR}/ATFReader.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/AtfImportDialog.cpp)
