list(APPEND TVX_READER_SOURCES ${TVX_DIR}/AbfHeader.cpp ${TVX_DIR}/AbfParameters.cpp
     ${TVX_DIR}/AbfReader.cpp ${TVX_DIR}/AbfStimulus.cpp ${TVX_DIR}/AbfQueries.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/AbfImportDialog.cpp)
