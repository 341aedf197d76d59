/* Calls a function no library defines: loadable only when calls are bound at first call. */
void zarno_test_defined_nowhere(void);

int zarno_test_unbound_answer(void) {
  return 42;
}
void zarno_test_calls_nowhere(void) {
  zarno_test_defined_nowhere();
}
