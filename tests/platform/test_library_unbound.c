/* Calls a function no library defines: loadable only when calls are bound at first call. */
void tvx_test_defined_nowhere(void);

int tvx_test_unbound_answer(void) {
  return 42;
}
void tvx_test_calls_nowhere(void) {
  tvx_test_defined_nowhere();
}
