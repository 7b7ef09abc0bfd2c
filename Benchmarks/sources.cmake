# TVX_BENCH_SOURCES: the benchmarks that run in every build; TVX_WINDOWS_BENCH_SOURCES: those
# that import through the DLL or measure the process's memory.
list(APPEND TVX_BENCH_SOURCES ${TVX_DIR}/BenchMain.cpp ${TVX_DIR}/AtfBench.cpp
     ${TVX_DIR}/AbfBench.cpp ${TVX_DIR}/ReaderBench.cpp
     ${TVX_DIR}/ScaleBench.cpp ${TVX_DIR}/WorstCaseBench.cpp ${TVX_DIR}/CraftedTree.cpp)
list(APPEND TVX_BENCH_SOURCES ${TVX_DIR}/SonBench.cpp)
# The imports call the library as the export tests do.
list(APPEND TVX_WINDOWS_BENCH_SOURCES ${TVX_DIR}/ImportBench.cpp ${TVX_DIR}/TreeMemoryBench.cpp
     ${CMAKE_SOURCE_DIR}/Tests/Excel/LibraryExport.cpp)
