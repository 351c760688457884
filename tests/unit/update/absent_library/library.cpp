// A library the test program below needs and that no update ships.
int quellon_absent_library_value() {
  return 0;
}
