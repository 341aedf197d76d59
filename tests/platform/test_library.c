/* Exports one function and one variable for the dynamic-library tests. */
int tvx_test_answer(void) {
  return 42;
}
int tvx_test_variable = 7;
