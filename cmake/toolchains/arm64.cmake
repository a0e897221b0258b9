# 64-bit ARM (Debian's arm64):
# Debian's g++-aarch64-linux-gnu, tested under qemu-aarch64-static.
set(qeb_cpu aarch64)
set(qeb_triplet aarch64-linux-gnu)
set(qeb_multiarch aarch64-linux-gnu)
set(qeb_qemu aarch64)
set(qeb_debian arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
