# 32-bit ARM with hardware floating point (Debian's armhf):
# Debian's g++-arm-linux-gnueabihf, tested under qemu-arm-static.
set(qeb_cpu arm)
set(qeb_triplet arm-linux-gnueabihf)
set(qeb_multiarch arm-linux-gnueabihf)
set(qeb_qemu arm)
set(qeb_debian armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
