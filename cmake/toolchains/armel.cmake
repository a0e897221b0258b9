# 32-bit ARM, soft floating point (Debian's armel):
# Debian's g++-arm-linux-gnueabi, tested under qemu-arm-static.
set(qeb_cpu arm)
set(qeb_triplet arm-linux-gnueabi)
set(qeb_multiarch arm-linux-gnueabi)
set(qeb_qemu arm)
set(qeb_debian armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
