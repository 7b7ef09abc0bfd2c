list(APPEND TVX_READER_SOURCES ${TVX_DIR}/Text.cpp ${TVX_DIR}/FileSet.cpp ${TVX_DIR}/TreeFile.cpp
     ${TVX_DIR}/SampleFormat.cpp)
list(APPEND TVX_PLATFORM_SOURCES ${TVX_DIR}/File.cpp ${TVX_DIR}/SystemText.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/Module.cpp ${TVX_DIR}/Owners.cpp
     ${TVX_DIR}/FileDialog.cpp ${TVX_DIR}/Automation.cpp ${TVX_DIR}/WorksheetWriter.cpp
     ${TVX_DIR}/ImportRoad.cpp
     ${TVX_DIR}/Settings.cpp ${TVX_DIR}/Shell.cpp)
list(APPEND TVX_PLATFORM_SOURCES ${TVX_DIR}/NarrowFile.cpp ${TVX_DIR}/Lock.cpp)
