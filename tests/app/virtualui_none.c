/* A library under the runtime's name without either entry point. */
int NotAnEntryPoint(void) {
  return 1;
}
