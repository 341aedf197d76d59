// A stand-in for libaio.so.1, only so that a fake client library can depend on it. It is built
// where the loader never looks, so that client fails to load as Instant Client does on a system
// without libaio.so.1.
extern "C" void fake_libaio_marker() {}
