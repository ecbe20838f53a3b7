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
# armel's libraries cannot be installed beside an up-to-date system of
# another architecture (linux-cross.cmake): install-deps.sh unpacks them here.
set(LINUX_ROOT /usr/local/lib/morvatel-armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
