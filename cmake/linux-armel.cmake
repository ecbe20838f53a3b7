# 32-bit ARM Linux, built with Debian's armel compiler and libraries, whose
# baseline is ARMv5TE with no floating-point unit: every 32-bit ARM from the
# ARM926 on runs it, the Raspberry Pi 1 and Zero (ARMv6) among them. The
# program is static, so the calling convention of the system around it does
# not matter: the armhf build is this same program (linux-armhf.cmake).
set(LINUX_TRIPLET arm-linux-gnueabi)
set(LINUX_PROCESSOR arm)
if(NOT DEBIAN_ARCHITECTURE)
  set(DEBIAN_ARCHITECTURE armel)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# Where armel's libraries cannot be installed beside the system's own,
# install-deps.sh unpacks their static archives here; found before any
# installed ones.
set(CMAKE_LIBRARY_PATH /usr/local/lib/arm-linux-gnueabi)
set(CMAKE_EXE_LINKER_FLAGS_INIT -L/usr/local/lib/arm-linux-gnueabi)
