/* Exports one function and one variable for the dynamic-library tests. */
int zarno_test_answer(void) {
  return 42;
}
int zarno_test_variable = 7;
