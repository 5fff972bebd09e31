#pragma once
// The 8 x 8 forward DCT matrix of the Sorenson Spark encoder, built once and read-only
// afterwards (any thread may read it).

#include <array>

namespace Media {

// Entry [u * 8 + i] = c(u) * cos((2i + 1) * u * pi / 16), with c(0) = 1 / (2 * sqrt(2))
// and c(u) = 1/2 otherwise: row u holds basis function u, so a row-column product with
// it and its transpose gives the orthonormal 2-D transform.
const std::array<double, 64>& SparkForwardDct();

}  // namespace Media
