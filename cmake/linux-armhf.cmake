# 32-bit ARM Linux, hard float (ARMv7): Raspberry Pi with a 32-bit system.
set(LINUX_TRIPLET arm-linux-gnueabihf)
set(LINUX_PROCESSOR armv7l)
set(DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
