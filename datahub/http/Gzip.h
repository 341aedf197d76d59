// gzip encoding of HTTP bodies, bounded on the decoding side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvx::datahub::http {

// One gzip member holding `data`.
std::string GzipCompress(std::string_view data);

struct GzipDecodeResult {
  enum class Status {
    kDecoded,   // `data` holds the decoded bytes
    kNotGzip,   // the input is not a complete gzip stream
    kTooLarge,  // decoding would exceed the bound
  };
  Status status = Status::kNotGzip;
  std::string data;
};

// Decodes one or more concatenated gzip members; stops with kTooLarge before the output grows
// past maxDecodedBytes.
GzipDecodeResult GzipDecompress(std::string_view data, std::size_t maxDecodedBytes);

}  // namespace tvx::datahub::http
