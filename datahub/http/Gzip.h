// gzip encoding of HTTP bodies, bounded on the decoding side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarno::datahub::http {

// One gzip member holding `data`.
std::string GzipCompress(std::string_view data);

struct GzipDecodeResult {
  enum class Status {
    Decoded,   // `data` holds the decoded bytes
    NotGzip,   // the input is not a complete gzip stream
    TooLarge,  // decoding would exceed the bound
  };
  Status status = Status::NotGzip;
  std::string data;
};

// Decodes one or more concatenated gzip members; stops with TooLarge before the output grows
// past maxDecodedBytes.
GzipDecodeResult GzipDecompress(std::string_view data, std::size_t maxDecodedBytes);

}  // namespace zarno::datahub::http
