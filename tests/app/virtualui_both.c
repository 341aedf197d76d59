/* Stands in for the VirtualUI runtime: exports both entry points. */
void* DllGetInstance(void) {
  return 0;
}
void* DllCreateJSObject(void) {
  return 0;
}
