# 64-bit MIPS, little-endian (Debian's mips64el):
# Debian's g++-mips64el-linux-gnuabi64, tested under qemu-mips64el-static.
set(qeb_cpu mips64)
set(qeb_triplet mips64el-linux-gnuabi64)
set(qeb_multiarch mips64el-linux-gnuabi64)
set(qeb_qemu mips64el)
set(qeb_debian mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
