#pragma once
// Unpacking a gzip body: the member header is walked, the DEFLATE stream between it and the
// trailer inflated. The output is bounded by the caller's limit and grows as data inflates; the
// member's own size field is never trusted for it. The CRC and size are checked. Each refusal is
// logged as an error; the caller then keeps the packed body.

#include <cstdint>
#include <string>

class LogBase;

bool HttpGunzip(const std::string& packed, std::uint64_t maxOutput, std::string& out, LogBase& log);
