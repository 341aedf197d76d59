// The only file that talks to zlib.
#include "datahub/http/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace zarno::datahub::http {
namespace {

// windowBits for deflateInit2/inflateInit2: 15 bits of window, +16 selects the gzip wrapper.
constexpr int kGzipWindowBits = 15 + 16;
constexpr std::size_t kChunkBytes = 64 * 1024;
// zlib counts in uInt; feed it at most this much at a time.
constexpr std::size_t kMaxZlibStep = std::numeric_limits<uInt>::max();

Bytef* InputBytes(std::string_view data) {
  // zlib's next_in is not const-qualified but is only read.
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

struct DeflateEnd {
  void operator()(z_stream* stream) const { deflateEnd(stream); }
};
struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

}  // namespace

std::string GzipCompress(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  std::unique_ptr<z_stream, DeflateEnd> guard(&stream);
  std::string out;
  std::string chunk(kChunkBytes, '\0');
  std::string_view rest = data;
  int flush = Z_NO_FLUSH;
  do {
    if (stream.avail_in == 0) {
      const std::size_t step = std::min(rest.size(), kMaxZlibStep);
      stream.next_in = InputBytes(rest);
      stream.avail_in = static_cast<uInt>(step);
      rest.remove_prefix(step);
      flush = rest.empty() ? Z_FINISH : Z_NO_FLUSH;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int rc = deflate(&stream, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzip compression failed");
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    if (rc == Z_STREAM_END) break;
  } while (true);
  return out;
}

GzipDecodeResult GzipDecompress(std::string_view data, std::size_t maxDecodedBytes) {
  GzipDecodeResult result;
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
  std::unique_ptr<z_stream, InflateEnd> guard(&stream);
  std::string chunk(kChunkBytes, '\0');
  std::string_view rest = data;
  bool memberComplete = false;
  bool outputFull = false;  // inflate may hold more output even when all input is taken
  while (true) {
    if (stream.avail_in == 0 && !outputFull) {
      if (rest.empty()) break;
      const std::size_t step = std::min(rest.size(), kMaxZlibStep);
      stream.next_in = InputBytes(rest);
      stream.avail_in = static_cast<uInt>(step);
      rest.remove_prefix(step);
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const bool needsInput = rc == Z_BUF_ERROR && stream.avail_in == 0;
    if (rc != Z_OK && rc != Z_STREAM_END && !needsInput) return {};  // not gzip, or damaged
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (produced > maxDecodedBytes - result.data.size()) {
      return {GzipDecodeResult::Status::TooLarge, {}};
    }
    result.data.append(chunk.data(), produced);
    outputFull = stream.avail_out == 0 && rc != Z_STREAM_END;
    memberComplete = rc == Z_STREAM_END;
    if (memberComplete && (stream.avail_in > 0 || !rest.empty())) {
      // Another gzip member follows.
      if (inflateReset(&stream) != Z_OK) return {};
      memberComplete = false;
    }
  }
  if (!memberComplete) return {};
  result.status = GzipDecodeResult::Status::Decoded;
  return result;
}

}  // namespace zarno::datahub::http
