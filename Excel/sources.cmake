list(APPEND TVX_EXPORT_SOURCES ${TVX_DIR}/DllMain.cpp ${TVX_DIR}/Abf.cpp ${TVX_DIR}/Atf.cpp
     ${TVX_DIR}/Korvane.cpp ${TVX_DIR}/Son.cpp ${TVX_DIR}/PatchMaster.cpp ${TVX_DIR}/Pulse.cpp)
