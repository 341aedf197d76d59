/* A runtime library that lacks DllCreateJSObject. */
void* DllGetInstance(void) {
  return 0;
}
