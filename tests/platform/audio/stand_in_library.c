// A library with two of the three functions lazy_library_test's table asks
// for, standing for an older version of a real one.
int sonalt_stand_in_add(int a, int b) { return a + b; }
int sonalt_stand_in_twice(int a) { return 2 * a; }
