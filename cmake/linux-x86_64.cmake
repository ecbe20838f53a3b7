# 64-bit x86 Linux (PCs), named explicitly so that a release builds the same
# program whatever machine it is made on.
set(LINUX_TRIPLET x86_64-linux-gnu)
set(LINUX_PROCESSOR x86_64)
set(DEBIAN_ARCHITECTURE amd64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
