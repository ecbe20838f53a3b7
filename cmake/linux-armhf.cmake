# 32-bit ARM Linux with a hard-float system (Raspberry Pi OS 32-bit, Debian
# armhf): the armel program, packaged as armhf. Debian's armhf libraries are
# built for ARMv7 (Thumb-2 and its other instructions), so a program linked
# with them dies on the ARMv6 of the Raspberry Pi 1, Zero and Zero W, whose
# Raspberry Pi OS dpkg still calls armhf; the armel ones run there.
set(DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-armel.cmake)
