// A program that cannot start outside the build tree: its library is not where the loader looks.
int quellon_absent_library_value();

int main() {
  return quellon_absent_library_value();
}
